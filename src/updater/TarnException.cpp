/*
 * Keeps the message twice, as a QString for Message() and inside std::runtime_error for what(),
 * and changes both together.
 */
#include "updater/TarnException.h"

namespace Tarn {

TarnException::TarnException(const QString& message, const QString& method)
    : std::runtime_error(message.toStdString()), message_(message), stack_{method} {}

void TarnException::appendToMessage(const QString& text) {
    message_ += text;
    // The base class has no setter for its text, so a new one is assigned over it and what()
    // returns the longer message.
    static_cast<std::runtime_error&>(*this) = std::runtime_error(message_.toStdString());
}

QString TarnException::kErrorCantFindLibsFolder() {
    return QStringLiteral("Can\u2019t locate this applications Libs folder.");
}

QString TarnException::kErrorImproperFunction() {
    return QStringLiteral("This function cannot be used on this platform.");
}

QString TarnException::kErrorMissingUpdateURL() { return QStringLiteral("The update URL is missing."); }

}  // namespace Tarn

#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace Tarn {

// The self-updater's error: misuse by a caller and malformed update data.
// The stack listing ends with the full name of the operation that raised it.
class TarnException : public std::runtime_error {
public:
    TarnException(const QString& message, const QString& method);

    const QString& Message() const { return message_; }
    const QStringList& Stack() const { return stack_; }

    // Adds to the message (" (property)" while copying a property).
    void appendToMessage(const QString& text);

    static QString kErrorCantFindLibsFolder();
    static QString kErrorImproperFunction();
    static QString kErrorMissingUpdateURL();

private:
    QString message_;
    QStringList stack_;
};

// A required object was not given (a missing file or source record).
class NilObjectException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace Tarn

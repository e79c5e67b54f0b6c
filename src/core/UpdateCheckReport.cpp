/*
 * Turns an update checker's integer result into a log line and, for some results, a box text. It
 * logs and shows nothing itself; the caller does both and takes an empty box text as a sign to
 * stay silent.
 */
#include "core/UpdateCheckReport.h"

#include "helpers/StringHelpers.h"

namespace core {
namespace {

const QString kEol = StringHelpers::PlatformLineEnd();

QString updateErrorBox(const QString& explanation) {
    return QStringLiteral("Update Error") + kEol + kEol + explanation;
}

}  // namespace

UpdateCheckReport reportUpdateResult(int result, bool startupCheck, const QString& supportEmail) {
    using namespace UpdateResult;
    // Begins with a space because it is appended straight to a finished sentence. It is built for
    // every result but used only for the 404 and unknown ones.
    const QString contact =
        QStringLiteral(" Please try again later. If this problem persists please contact ") + supportEmail;
    switch (result) {
        case UpdateAlreadyInProgress:
            return {QStringLiteral("Update already in progress"), {}};
        case UnsupportedOS:
            return {QStringLiteral("This OS is not supported (missing required tools)"),
                    updateErrorBox(QStringLiteral("This OS is not supported (missing required tools)."))};
        case NoWritePermission:
            return {QStringLiteral("Aborted (no write permission)"), {}};
        case ErrorOccurred:
            return {QStringLiteral("Error, user chose to try later"), {}};
        case NoUpdateAvailable:
            // The only result that depends on startupCheck: a check made at start gets no box,
            // while any other check gets an answer even though there is nothing to install.
            return {QStringLiteral("No updates available"),
                    startupCheck ? QString()
                                 : QStringLiteral("Latest Version Installed") + kEol + kEol +
                                       QStringLiteral("There are no updates available currently.")};
        case IgnoredUpdateAvailable:
            return {QStringLiteral("Updates available, but ignored"), {}};
        case UpdateAvailable:
            return {QStringLiteral("Updates available"), {}};
        case RequiredUpdateAvailable:
            return {QStringLiteral("Required update available"), {}};
        case FetchingUpdateInfo:
            return {QStringLiteral("Fetching update information"), {}};
        case PageNotFound:
            return {QStringLiteral("The URL resulted in a 404 error"),
                    updateErrorBox(QStringLiteral("The URL resulted in a 404 error.") + contact)};
        // NotYetChecked has no case of its own and lands here: -9999 is logged as UNKNOWN RESULT:
        // '-9999', and the box shows the same number.
        default: {
            const QString code = QString::number(result);
            return {QStringLiteral("UNKNOWN RESULT: '") + code + QStringLiteral("'"),
                    updateErrorBox(QStringLiteral("There was an unknown error: '") + code +
                                   QStringLiteral("'.") + contact)};
        }
    }
}

}  // namespace core

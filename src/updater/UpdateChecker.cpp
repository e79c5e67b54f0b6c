/*
 * Keeps the state an update check needs outside its own run: a preferences file read on
 * construction and written back on destruction, a process-wide list of checkers, and the time
 * limits of the transfer. Errors pass through one handler that logs, shows a message and may offer
 * another try. The interaction mask decides whether that offer is made.
 */
#include "updater/UpdateChecker.h"

#include <QDir>

#include "kits/ReplyText.h"
#include "platform/AppLog.h"
#include "platform/Dialogs.h"
#include "updater/TarnLocale.h"
#include "updater/UpdateWindowHost.h"

namespace Tarn {

UpdateChecker::UpdateChecker(const QString& folder, const QString& fileName)
    : PrefFile(QDir(folder).filePath(fileName)) {
    LoadPrefs();
}

UpdateChecker::~UpdateChecker() {
    SavePrefs();
    // Joins the socket's transfer before anything it reports to goes.
    delete AsyncHTTP;
}

bool UpdateChecker::UpdateWindowIsOpen() const { return updateWindowHost().UpdateWindowIsOpen(); }

std::vector<std::shared_ptr<UpdateChecker>>& UpdateChecker::AsyncCheckers() {
    static std::vector<std::shared_ptr<UpdateChecker>> checkers;
    return checkers;
}

void UpdateChecker::SetTransferTimeouts(int connectTimeoutMs, int idleTimeoutMs) {
    connectTimeoutMs_ = connectTimeoutMs;
    idleTimeoutMs_ = idleTimeoutMs;
    // The fields keep the limits; a socket already made must be told as well.
    if (AsyncHTTP != nullptr) {
        AsyncHTTP->SetConnectTimeoutMs(connectTimeoutMs);
        AsyncHTTP->SetIdleTimeoutMs(idleTimeoutMs);
    }
}

// True means the user chose another try and mResult is untouched; false means mResult is now
// ErrorOccurred.
bool UpdateChecker::HandleError(const QString& fullMessage) {
    // A message may quote outside text (a version, a reply) of any length.
    const QString message = kits::shownReplyText(fullMessage);
    platform::AppLog::app(QStringLiteral("UpdateChecker: HandleError: ") + message);
    platform::Dialogs::message(message);
    if (!IsAllowed(InteractionErrorDialog)) {
        mResult = ErrorOccurred;
        return false;
    }
    const bool tryAgain = platform::Dialogs::askWithExplanation(
        {Texts::kErrorOccurredMessage(), message, Texts::kTryAgainButton(), Texts::kLaterButton()});
    if (tryAgain) return true;
    mResult = ErrorOccurred;
    return false;
}

// Every bit of flag must be in the mask: 8 passes with 0xFFFF but not with 128. Zero passes only
// when nothing is allowed.
bool UpdateChecker::IsAllowed(qint64 flag) const {
    if (flag == 0) return AllowedInteraction == 0;
    const quint64 mask = AllowedInteraction;
    return (quint64(flag) & mask) == quint64(flag);
}

QString LoggedReply(const QByteArray& content) { return kits::shownReplyText(QString::fromUtf8(content)); }

}  // namespace Tarn

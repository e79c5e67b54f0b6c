#include "core/EngineLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "core/EngineWindows.h"
#include "core/LogFormat.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace core {
namespace {

// The log file uses the platform's own line end.
#ifdef Q_OS_WIN
constexpr char kLineEnd[] = "\r\n";
#else
constexpr char kLineEnd[] = "\n";
#endif

bool onMainThread() {
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace

EngineLog::EngineLog(QString filePath) : filePath_(std::move(filePath)) {}

void EngineLog::setFilePath(const QString& filePath) {
    std::lock_guard guard(lock_);
    filePath_ = filePath;
    narrowed_ = false;
}

QString EngineLog::filePath() const {
    std::lock_guard guard(lock_);
    return filePath_;
}

void EngineLog::setKnownSecrets(QStringList secrets) {
    std::lock_guard guard(lock_);
    knownSecrets_ = std::move(secrets);
}

void EngineLog::Log(const QString& category, const QString& message, bool showDialog) {
    QString safeMessage;
    {
        // One lock for stamp, file line and in-memory lines, so lines of
        // two threads never interleave.
        std::lock_guard guard(lock_);
        safeMessage = maskSecrets(message, knownSecrets_);
        const QString prefix =
            QStringLiteral("[") + sqlDateTime(platform::Clock::now()) + QStringLiteral("] ");
        const QString entry = prefix + safeMessage;
        appendToFile(QStringLiteral("[") + category + QStringLiteral("] ") + entry);
        if (category.toUpper() != QLatin1String("APP"))
            appLog_.append(prefix + QStringLiteral("ERROR: Bad Log Stream ") + category);
        appLog_.append(entry);
        // Only the latest lines stay; dropping a batch at a time keeps the
        // log window's rebuilds rare.
        if (appLog_.size() > kMostMemoryLines)
            appLog_.remove(0, appLog_.size() - kMostMemoryLines + kDroppedAtOnce);
    }
    if (!showDialog) return;
    if (!onMainThread()) return;  // windows and boxes belong to the main thread
    engineWindows().LogShowAndScrollToBottom();
    platform::Dialogs::message(safeMessage);
}

QStringList EngineLog::lines() const {
    std::lock_guard guard(lock_);
    return appLog_;
}

qsizetype EngineLog::lineCount() const {
    std::lock_guard guard(lock_);
    return appLog_.size();
}

void EngineLog::appendToFile(const QString& line) {
    if (filePath_.isEmpty()) return;
    const QByteArray bytes = (line + QLatin1String(kLineEnd)).toUtf8();
    // A file that cannot be written must not stop the caller; the line is
    // still kept in memory and goes to the debug output instead.
#ifdef Q_OS_UNIX
    // Plain system calls: the file is opened and closed for every line, so
    // what the open costs is what a line costs.
    // Owner-only: the log holds the member's e-mail address and user id.
    // Never through a symbolic link (the line would land in whatever it
    // points to), and never into a pipe or device (it could block for good).
    const int fd = platform::openRegularFile(filePath_, O_WRONLY | O_APPEND | O_CREAT, 0600);
    bool written = fd >= 0;
    if (written && !narrowed_) {
        // A log an earlier version left readable by others is narrowed once.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, info.st_mode & 0700);
        narrowed_ = true;
    }
    if (written) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n <= 0) {
                written = false;
                break;
            }
            done += n;
        }
        ::close(fd);
    }
#else
    QFile file(filePath_);
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
#endif
    if (!written) platform::debugLog(QStringLiteral("Cannot write the log file: ") + line);
}

}  // namespace core

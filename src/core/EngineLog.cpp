#include "core/EngineLog.h"

#include "core/EngineWindows.h"
#include "core/LogFormat.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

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
        const QString prefix = QStringLiteral("[") + sqlDateTime(platform::Clock::now()) + QStringLiteral("] ");
        const QString entry = prefix + safeMessage;
        appendToFile(QStringLiteral("[") + category + QStringLiteral("] ") + entry);
        if (category.toUpper() != QLatin1String("APP"))
            appLog_.append(prefix + QStringLiteral("ERROR: Bad Log Stream ") + category);
        appLog_.append(entry);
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
    QFile file(filePath_);
    // A file that cannot be written must not stop the caller; the line is
    // still kept in memory and goes to the debug output instead.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        platform::debugLog(QStringLiteral("Cannot write the log file: ") + line);
        return;
    }
    file.write((line + QLatin1String(kLineEnd)).toUtf8());
    file.close();
}

}  // namespace core

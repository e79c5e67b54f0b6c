/*
 * Passes log messages to one process-wide writer, or to debugLog() while none is installed.
 */
#include "AppLog.h"

#include <mutex>

#include "DebugLog.h"

namespace platform {
namespace {

std::mutex& writerLock() {
    static std::mutex lock;
    return lock;
}

AppLog::Writer& installedWriter() {
    static AppLog::Writer writer;
    return writer;
}

}  // namespace

void AppLog::write(const QString& category, const QString& message, bool dialog) {
    Writer writer;
    {
        // Only the copy is made under the lock; the call comes after it, so a writer may itself
        // call write() or setWriter() without deadlock.
        std::lock_guard guard(writerLock());
        writer = installedWriter();
    }
    if (writer)
        writer(category, message, dialog);
    else
        debugLog(QStringLiteral("[%1] %2").arg(category, message));
}

void AppLog::setWriter(Writer writer) {
    std::lock_guard guard(writerLock());
    installedWriter() = std::move(writer);
}

}  // namespace platform

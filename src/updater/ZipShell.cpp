/*
 * Unpacks an update archive in the background and reports back through queued calls. Decompress
 * starts the work under a new generation number; the work leaves its outcome in outcomes_ under
 * the mutex and posts finishUnpacking, which emits Error or goes on to DoCompleted. Close, which
 * Decompress also calls first, raises the generation and waits for the work, so calls still queued
 * from an earlier run are ignored.
 */
#include "updater/ZipShell.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>

#include "platform/AppLog.h"
#include "platform/ArchiveLimits.h"
#include "updater/ArchiveModule.h"
#include "updater/ArchiveUnpack.h"

namespace Tarn {
namespace {

// Progress events are spaced out so a fast unpacking does not flood the loop.
constexpr auto kProgressSpacing = std::chrono::milliseconds(50);

}  // namespace

ZipShell::ZipShell(int mode, QObject* parent) : QObject(parent), mode_(mode) {}

ZipShell::~ZipShell() {
    // The work posts to this object: it must have stopped before the object goes.
    work_.cancelAndWait();
}

void ZipShell::Decompress(const QString& zipFile, const QString& destination) {
    Close();
    resultFolderItem_ = destination.isEmpty() ? QFileInfo(zipFile).absolutePath() : destination;
    zipFile_ = zipFile;
    if (mode_ != 0) currentOperation_ = Decompressing;
    running_ = true;
    const quint64 generation = ++generation_;

    UnpackRequest request;
    request.archivePath = zipFile;
    request.destination = resultFolderItem_;
    request.limits = platform::ArchiveLimits::forArchiveOf(QFileInfo(zipFile).size());
    // The request and the callback are captured as copies, so the work does not read those members
    // while the object's own methods may change them.
    work_ = platform::BackgroundWork::owner().start(
        QStringLiteral("ZipShell"), [this, generation, request, after = afterUnpacking_](
                                        const platform::BackgroundWork::CancelFlag& cancelled) mutable {
            auto lastProgress = std::chrono::steady_clock::time_point{};
            request.cancelled = &cancelled;
            request.progress = [&](qint64 written, qint64 total) {
                const auto now = std::chrono::steady_clock::now();
                // With reports at 0, 20 and 60 ms, the second is dropped and the third goes out.
                if (now - lastProgress < kProgressSpacing) return;
                lastProgress = now;
                // The method is found by name at run time, so renaming deliverProgress or changing
                // its argument types still compiles but breaks this call.
                QMetaObject::invokeMethod(this, "deliverProgress", Qt::QueuedConnection,
                                          Q_ARG(quint64, generation), Q_ARG(qint64, written),
                                          Q_ARG(qint64, total));
            };
            QString reason = request.archivePath.isEmpty() ? QStringLiteral("No archive")
                                                           : unpackZipThroughModule(request);
            // An empty reason means success. The callback may have been cut short by a
            // cancellation, so the flag is read after it before the result counts as complete.
            if (reason.isEmpty() && after) {
                after(request.destination, cancelled);
                if (cancelled) reason = QStringLiteral("Cancelled");
            }
            {
                const std::lock_guard lock(outcomesMutex_);
                outcomes_[generation] = std::move(reason);
            }
            // This is posted after the outcome is stored, since finishUnpacking returns at once if
            // it finds none.
            QMetaObject::invokeMethod(this, "finishUnpacking", Qt::QueuedConnection,
                                      Q_ARG(quint64, generation));
        });
}

void ZipShell::Close() {
    ++generation_;
    work_.cancelAndWait();
    running_ = false;
    // The lock is taken only after the wait: the work needs this mutex to store its outcome, so
    // holding it earlier could block both for good. Clearing last also removes an outcome stored
    // during the wait.
    const std::lock_guard lock(outcomesMutex_);
    outcomes_.clear();
}

void ZipShell::deliverProgress(quint64 generation, qint64 written, qint64 total) {
    if (generation == generation_) emit DecompressProgress(written, total);
}

void ZipShell::finishUnpacking(quint64 generation) {
    QString reason;
    {
        const std::lock_guard lock(outcomesMutex_);
        const auto found = outcomes_.find(generation);
        if (found == outcomes_.end()) return;
        reason = std::move(found->second);
        outcomes_.erase(found);
    }
    // An unpacking stopped or replaced by a later one reports nothing.
    if (generation != generation_) return;
    // The work posts this call from inside itself and may still be returning, so it is waited for
    // before running_ says that it has ended.
    work_.wait();
    running_ = false;
    lastError_ = reason;
    if (!lastError_.isEmpty()) {
        platform::AppLog::app(QStringLiteral("The update archive was refused: ") + lastError_);
        emit Error();
        return;
    }
    DoCompleted();
}

void ZipShell::DoCompleted() {
    // The path sent out is absolute and tidied: "out/../new" with "/tmp" as the current folder
    // becomes "/tmp/new".
    const QString folder = QDir::cleanPath(QFileInfo(resultFolderItem_).absoluteFilePath());
    if (currentOperation_ == Compressing) emit CompressCompleted(folder);
    if (currentOperation_ == Decompressing) emit DecompressCompleted(zipFile_, folder);
    resultFolderItem_.clear();
    zipFile_.clear();
    currentOperation_ = None;
}

void ZipShell::Compress(const QString& item, const QString& destination) {
    const QFileInfo itemInfo(item);
    const QString archiveName = itemInfo.fileName() + QStringLiteral(".zip");
    if (destination.isEmpty()) {
        resultFolderItem_ = QDir(itemInfo.absolutePath()).filePath(archiveName);
    } else if (QFileInfo(destination).isDir()) {
        resultFolderItem_ = QDir(destination).filePath(archiveName);
    } else {
        resultFolderItem_ = destination;
    }
}

QString ZipShell::ContentsOf(const QString&) { return {}; }

}  // namespace Tarn

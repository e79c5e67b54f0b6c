/*
 * Finds the archive module's unpacking function once and passes each unpack request to it. The
 * first request loads the library and stores either the function or the problem; later requests
 * reuse that result. One lock covers both the chosen path and the stored result, but not the
 * unpacking itself.
 */
#include "updater/ArchiveModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <mutex>

#include "platform/AppLog.h"
#include "platform/Folders.h"

namespace Tarn {
namespace {

std::mutex& moduleLock() {
    static std::mutex lock;
    return lock;
}

QString& chosenPath() {
    // Empty means the module beside the executable is used.
    static QString path;
    return path;
}

struct LoadedModule {
    bool tried = false;
    UnpackZipEntry entry = nullptr;
    QString problem;
};

// Called under moduleLock.
void load(LoadedModule& module) {
    // Set before the attempt, so that a failure is kept as well: later requests get the same
    // problem back without another try or another log line.
    module.tried = true;
    const QString path =
        chosenPath().isEmpty()
            ? QDir(platform::executableFolder()).filePath(QStringLiteral(QUORVANE_ARCHIVE_MODULE_NAME))
            : chosenPath();
    if (!QFileInfo(path).isFile()) {
        module.problem = QStringLiteral("%1: not found").arg(path);
    } else {
        // Never unloaded: QLibrary leaves the module in place when it goes.
        QLibrary library(path);
        module.entry = reinterpret_cast<UnpackZipEntry>(library.resolve(kUnpackZipSymbol));
        if (module.entry) return;
        // The library may have loaded and only lack the symbol; its error text is taken before the
        // unload below.
        module.problem = QStringLiteral("%1: %2").arg(path, library.errorString());
        if (library.isLoaded()) library.unload();
    }
    platform::AppLog::app(QStringLiteral("Updates cannot be unpacked: the archive module did not load (%1)")
                              .arg(module.problem));
}

UnpackZipEntry unpackEntry(QString& problem) {
    static LoadedModule module;
    const std::lock_guard guard(moduleLock());
    if (!module.tried) load(module);
    problem = module.problem;
    return module.entry;
}

}  // namespace

QString unpackZipThroughModule(const UnpackRequest& request) {
    QString problem;
    const UnpackZipEntry entry = unpackEntry(problem);
    if (entry == nullptr) return QStringLiteral("The archive module did not load: ") + problem;
    QString reason;
    entry(&request, &reason);
    return reason;
}

void setArchiveModulePath(const QString& path) {
    const std::lock_guard guard(moduleLock());
    chosenPath() = path;
}

}  // namespace Tarn

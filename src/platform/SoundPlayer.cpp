/*
 * Finds the sound module on first need and makes players through its factory function.
 * loadSoundPlayer() keeps one SoundModule for the process, whose candidate paths are fixed at the
 * first call, so a later setSoundModulePath() has no effect on it. createPlayer() searches at most
 * once, under the lock, and the outcome holds for later calls.
 */
#include "platform/SoundPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "platform/AppLog.h"
#include "platform/Folders.h"

namespace platform {

SoundModule::SoundModule(QStringList candidates) : candidates_(std::move(candidates)) {}

std::unique_ptr<SoundPlayer> SoundModule::createPlayer() {
    std::lock_guard guard(lock_);
    if (!tried_) load();
    if (!factory_) return nullptr;
    return std::unique_ptr<SoundPlayer>(factory_());
}

void SoundModule::load() {
    tried_ = true;
    QStringList problems;
    for (const QString& path : candidates_) {
        if (!QFileInfo(path).isFile()) {
            problems << QStringLiteral("%1: not found").arg(path);
            continue;
        }
        // Never unloaded: QLibrary leaves the module in place when it goes.
        QLibrary module(path);
        factory_ = reinterpret_cast<SoundPlayerFactory>(module.resolve(kSoundPlayerFactorySymbol));
        if (factory_) return;
        // The library loaded but lacks the factory symbol, so it is released before the next
        // candidate is tried.
        if (module.isLoaded()) module.unload();
        problems << QStringLiteral("%1: %2").arg(path, module.errorString());
    }
    // Reached with an empty candidate list, so the log line still gives a reason.
    if (problems.isEmpty()) problems << QStringLiteral("no place to look");
    AppLog::app(QStringLiteral("Sounds cannot play: the sound module did not load (%1)")
                    .arg(problems.join(QStringLiteral("; "))));
}

QStringList SoundModule::defaultCandidates() {
    return {QDir(executableFolder()).filePath(QStringLiteral(QUORVANE_SOUND_MODULE_NAME))};
}

namespace {

// Guards chosenPath(), which one thread may set while another asks for the first player.
std::mutex& pathLock() {
    static std::mutex lock;
    return lock;
}

QString& chosenPath() {
    static QString path;
    return path;
}

}  // namespace

void setSoundModulePath(const QString& path) {
    const std::lock_guard guard(pathLock());
    chosenPath() = path;
}

std::unique_ptr<SoundPlayer> loadSoundPlayer() {
    static SoundModule module([] {
        const std::lock_guard guard(pathLock());
        return chosenPath().isEmpty() ? SoundModule::defaultCandidates() : QStringList{chosenPath()};
    }());
    return module.createPlayer();
}

}  // namespace platform

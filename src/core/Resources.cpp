/*
 * Finds a sound and three pictures by fixed file name in one folder and hands them out as shared
 * pointers. The free functions at the end forward to a single loader, built on the first call with
 * the executable's folder, so a resource once loaded is shared by its callers.
 */
#include "core/Resources.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Folders.h"
#include "platform/SoundPlayer.h"

namespace core {

Sound::Sound(QString filePath) : filePath_(std::move(filePath)) {}

// Defined here because the header only forward-declares SoundPlayer, and unique_ptr needs the
// complete type to delete it.
Sound::~Sound() = default;

bool Sound::play() {
    // A failed load leaves player_ null, so the next call tries to load again.
    if (!player_) player_ = platform::loadSoundPlayer();
    return player_ && player_->play(filePath_);
}

ResourceLoader::ResourceLoader(QString folder) : folder_(std::move(folder)) {}

std::shared_ptr<Sound> ResourceLoader::complete() {
    if (!soundLoaded_) {
        // Set before the file check, so a missing, unreadable or empty file is not looked at again
        // and the result stays null.
        soundLoaded_ = true;
        const QString path = QDir(folder_).filePath(QStringLiteral("complete.mp3"));
        const QFileInfo file(path);
        if (file.isFile() && file.isReadable() && file.size() > 0) complete_ = std::make_shared<Sound>(path);
    }
    return complete_;
}

std::shared_ptr<QImage> ResourceLoader::picture(std::shared_ptr<QImage>& held, const char* fileName) {
    if (held) return held;
    QImage image(QDir(folder_).filePath(QLatin1String(fileName)));
    if (!image.isNull()) held = std::make_shared<QImage>(std::move(image));
    return held;
}

std::shared_ptr<QImage> ResourceLoader::pin() { return picture(pin_, "pin.png"); }
std::shared_ptr<QImage> ResourceLoader::zodirozeze() { return picture(zodirozeze_, "zodirozeze.png"); }
std::shared_ptr<QImage> ResourceLoader::zodirozeze_sm() {
    return picture(zodirozezeSm_, "zodirozeze_sm.png");
}

ResourceLoader& programResources() {
    static ResourceLoader loader(platform::executableFolder());
    return loader;
}

std::shared_ptr<Sound> complete() { return programResources().complete(); }
std::shared_ptr<QImage> pin() { return programResources().pin(); }
std::shared_ptr<QImage> zodirozeze() { return programResources().zodirozeze(); }
std::shared_ptr<QImage> zodirozeze_sm() { return programResources().zodirozeze_sm(); }

}  // namespace core

#pragma once

#include <QImage>
#include <QString>
#include <memory>

namespace platform {
class SoundPlayer;
}

namespace core {

// A sound file that can be played.
class Sound {
public:
    explicit Sound(QString filePath);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    const QString& filePath() const { return filePath_; }
    // Starts playing from the beginning and returns at once; false when the
    // sound module or the file cannot play at all.
    bool play();

private:
    QString filePath_;
    std::unique_ptr<platform::SoundPlayer> player_;
};

// The sound and pictures that ship as files in one folder, each loaded on
// first use and kept. A missing sound is tried once; a missing picture is
// tried again at the next call.
class ResourceLoader {
public:
    explicit ResourceLoader(QString folder);

    std::shared_ptr<Sound> complete();
    std::shared_ptr<QImage> pin();
    std::shared_ptr<QImage> zodirozeze();
    std::shared_ptr<QImage> zodirozeze_sm();

private:
    std::shared_ptr<QImage> picture(std::shared_ptr<QImage>& held, const char* fileName);

    QString folder_;
    bool soundLoaded_ = false;
    std::shared_ptr<Sound> complete_;
    std::shared_ptr<QImage> pin_;
    std::shared_ptr<QImage> zodirozeze_;
    std::shared_ptr<QImage> zodirozezeSm_;
};

// The program's own loader, reading the files beside the executable.
ResourceLoader& programResources();

// "complete.mp3", the end-of-session sound; null when it cannot be loaded.
std::shared_ptr<Sound> complete();
// "pin.png", "zodirozeze.png", "zodirozeze_sm.png"; null when missing.
std::shared_ptr<QImage> pin();
std::shared_ptr<QImage> zodirozeze();
std::shared_ptr<QImage> zodirozeze_sm();

}  // namespace core

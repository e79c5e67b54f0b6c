#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace core {
class Sound;
}
namespace platform {
class SoundPlayer;
}

namespace ui {

// The sound played once when a session ends.
class EndSound : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~EndSound() override = default;

    // Starts playing; false when the sound cannot be played at all, with
    // problem() saying why in plain words.
    virtual bool play() = 0;
    QString problem() const { return problem_; }

signals:
    // Playback failed after play() had started it.
    void failed(const QString& reason);

protected:
    QString problem_;
};

// "complete.mp3" through the program's sound module, loaded on the first play.
class MediaEndSound final : public EndSound {
    Q_OBJECT

public:
    using SoundSource = std::function<std::shared_ptr<core::Sound>()>;
    using PlayerSource = std::function<std::unique_ptr<platform::SoundPlayer>()>;

    // The program's "complete.mp3" and sound module unless told otherwise;
    // both are asked for at the first play, not before.
    explicit MediaEndSound(QObject* parent = nullptr);
    MediaEndSound(SoundSource sound, PlayerSource player, QObject* parent = nullptr);
    ~MediaEndSound() override;

    // False when the sound file or the sound module is missing.
    bool play() override;

private:
    SoundSource soundSource_;
    PlayerSource playerSource_;
    std::unique_ptr<platform::SoundPlayer> player_;
};

}  // namespace ui

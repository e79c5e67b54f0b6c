#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace ui {

// The sound played once when a session ends.
class EndSound : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~EndSound() override = default;

    // Starts playing; false when the sound cannot be played at all.
    virtual bool play() = 0;

signals:
    // Playback failed after play() had started it.
    void failed(const QString& reason);
};

// "complete.mp3" through Qt Multimedia.
class MediaEndSound final : public EndSound {
    Q_OBJECT

public:
    explicit MediaEndSound(QObject* parent = nullptr);
    ~MediaEndSound() override;

    bool play() override;

private:
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
};

}  // namespace ui

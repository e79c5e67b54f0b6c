#include "ui/timer/EndSound.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include "core/Resources.h"

namespace ui {

MediaEndSound::MediaEndSound(QObject* parent) : EndSound(parent) {}

MediaEndSound::~MediaEndSound() {
    if (player_) player_->stop();
}

bool MediaEndSound::play() {
    const std::shared_ptr<core::Sound> sound = core::complete();
    if (!sound) return false;
    if (!player_) {
        output_ = std::make_unique<QAudioOutput>();
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
        connect(player_.get(), &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& reason) { emit failed(reason); });
        player_->setSource(QUrl::fromLocalFile(sound->filePath()));
    }
    if (player_->error() != QMediaPlayer::NoError) return false;
    player_->setPosition(0);
    player_->play();
    return true;
}

}  // namespace ui

#include "ui/timer/EndSound.h"

#include "core/Resources.h"
#include "platform/SoundPlayer.h"

namespace ui {

MediaEndSound::MediaEndSound(QObject* parent) : EndSound(parent) {}

MediaEndSound::~MediaEndSound() = default;

bool MediaEndSound::play() {
    const std::shared_ptr<core::Sound> sound = core::complete();
    if (!sound) return false;
    if (!player_) {
        player_ = platform::loadSoundPlayer();
        if (!player_) return false;
        player_->setFailureCallback([this](const QString& reason) { emit failed(reason); });
    }
    return player_->play(sound->filePath());
}

}  // namespace ui

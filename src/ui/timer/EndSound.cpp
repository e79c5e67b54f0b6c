/*
 * Plays the end-of-session sound through a sound module that is loaded on the first play and kept
 * for later ones. Each failing step stores its reason in problem_ before play() returns false.
 */
#include "ui/timer/EndSound.h"

#include "core/Resources.h"
#include "platform/SoundPlayer.h"

namespace ui {

MediaEndSound::MediaEndSound(QObject* parent)
    : MediaEndSound([] { return core::complete(); }, [] { return platform::loadSoundPlayer(); }, parent) {}

MediaEndSound::MediaEndSound(SoundSource sound, PlayerSource player, QObject* parent)
    : EndSound(parent), soundSource_(std::move(sound)), playerSource_(std::move(player)) {}

// Defined here, where SoundPlayer is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
MediaEndSound::~MediaEndSound() = default;

bool MediaEndSound::play() {
    const std::shared_ptr<core::Sound> sound = soundSource_();
    if (!sound) {
        problem_ = QStringLiteral("the sound file \"complete.mp3\" is missing");
        return false;
    }
    // A failed load leaves player_ null, so the next play() tries again.
    if (!player_) {
        player_ = playerSource_();
        if (!player_) {
            problem_ = QStringLiteral("the sound module could not be loaded");
            return false;
        }
        player_->setFailureCallback([this](const QString& reason) { emit failed(reason); });
    }
    if (player_->play(sound->filePath())) return true;
    problem_ = QStringLiteral("the sound file could not be read");
    return false;
}

}  // namespace ui

// The loadable sound module: the only code that links Qt Multimedia.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <memory>

#include "platform/SoundPlayer.h"

namespace {

// Plays one file at a time through a media player that the first play() creates and later ones
// reuse. The player's signals are passed on to the callbacks held by the base class.
class MediaSoundPlayer final : public platform::SoundPlayer {
public:
    ~MediaSoundPlayer() override {
        // player_ is still null when no play() got as far as creating it.
        if (player_) player_->stop();
    }

    bool play(const QString& file) override {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable() || info.size() == 0) return false;
        if (!player_) createPlayer();
        const QUrl source = QUrl::fromLocalFile(info.absoluteFilePath());
        // A failed source stays failed until it is set again: each play tries afresh.
        if (player_->source() == source && player_->error() != QMediaPlayer::NoError)
            player_->setSource(QUrl());
        // A repeated sound keeps its loaded source and is only rewound. After the reset above the
        // source is empty, so it is set again here.
        if (player_->source() != source) player_->setSource(source);
        // Catches an error known by now; a later one arrives through errorOccurred.
        if (player_->error() != QMediaPlayer::NoError) return false;
        player_->setPosition(0);
        player_->play();
        return true;
    }

    bool hasAudioOutput() const override { return !QMediaDevices::audioOutputs().isEmpty(); }

private:
    // The handlers capture this, which stays valid for them because their connections end with
    // player_, a member of this object.
    void createPlayer() {
        output_ = std::make_unique<QAudioOutput>();
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
        QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                         [this](QMediaPlayer::Error, const QString& reason) { reportFailure(reason); });
        QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(),
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::LoadedMedia) reportLoaded();
                             if (status == QMediaPlayer::EndOfMedia) reportFinished();
                         });
    }

    // Declared before the player, so the player goes first.
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
};

}  // namespace

// C linkage keeps the name unmangled, so SoundModule can find it by kSoundPlayerFactorySymbol.
extern "C" Q_DECL_EXPORT platform::SoundPlayer* quorvane_create_sound_player() {
    return new MediaSoundPlayer;
}

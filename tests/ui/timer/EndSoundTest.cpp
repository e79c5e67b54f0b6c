/*
 * Checks how the end sound gets from a sound file to a player, with a fake player in place of real
 * audio. EndSoundParts supplies the two callbacks that MediaEndSound is built with, one returning
 * the sound and one making the player. The fake notes each call in a Record shared with the test,
 * which therefore stays readable after the player is gone. The parts must outlive the end sound,
 * since both callbacks point back into them.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/Resources.h"
#include "platform/SoundPlayer.h"
#include "ui/timer/EndSound.h"

namespace {

// A player without audio: records what it was asked to play and reports a
// failure when told to, as a real one would later on.
class RecordingPlayer final : public platform::SoundPlayer {
public:
    struct Record {
        QStringList played;
        bool accepts = true;
        // Not owned: set by the player's constructor and nulled by its destructor, so a test can
        // reach the live player and also see that it was destroyed.
        RecordingPlayer* player = nullptr;
    };
    explicit RecordingPlayer(std::shared_ptr<Record> record) : record_(std::move(record)) {
        record_->player = this;
    }
    ~RecordingPlayer() override { record_->player = nullptr; }

    bool play(const QString& file) override {
        record_->played << file;
        return record_->accepts;
    }
    // Makes the base class's reportFailure callable from a test, at a moment the test chooses.
    void failNow(const QString& reason) const { reportFailure(reason); }
    bool hasAudioOutput() const override { return false; }

private:
    std::shared_ptr<Record> record_;
};

struct EndSoundParts {
    std::shared_ptr<core::Sound> sound =
        std::make_shared<core::Sound>(QStringLiteral("/sounds/complete.mp3"));
    std::shared_ptr<RecordingPlayer::Record> record = std::make_shared<RecordingPlayer::Record>();
    bool moduleLoads = true;
    int playersMade = 0;

    std::unique_ptr<ui::MediaEndSound> make() {
        return std::make_unique<ui::MediaEndSound>([this] { return sound; },
                                                   [this]() -> std::unique_ptr<platform::SoundPlayer> {
                                                       // Counted before the module check, so a failed
                                                       // attempt to make a player counts too.
                                                       ++playersMade;
                                                       if (!moduleLoads) return nullptr;
                                                       return std::make_unique<RecordingPlayer>(record);
                                                   });
    }
};

TEST(MediaEndSound, PlaysTheSoundFileThroughOnePlayerMadeAtTheFirstPlay) {
    EndSoundParts parts;
    const auto endSound = parts.make();
    EXPECT_EQ(parts.playersMade, 0);
    EXPECT_TRUE(endSound->play());
    EXPECT_TRUE(endSound->play());
    EXPECT_EQ(parts.playersMade, 1);
    EXPECT_EQ(parts.record->played, QStringList({"/sounds/complete.mp3", "/sounds/complete.mp3"}));
}

TEST(MediaEndSound, CannotPlayWithoutTheSoundTheModuleOrAPlayerThatAccepts) {
    // Each case takes away exactly one of the three things needed, so a refusal can have only that
    // cause.
    const struct {
        const char* name;
        bool soundThere;
        bool moduleLoads;
        bool playerAccepts;
    } cases[] = {
        {"no sound file", false, true, true},
        {"no sound module", true, false, true},
        {"player refuses", true, true, false},
    };
    for (const auto& c : cases) {
        EndSoundParts parts;
        // Changed before make and play, so the callbacks already see the altered parts.
        if (!c.soundThere) parts.sound.reset();
        parts.moduleLoads = c.moduleLoads;
        parts.record->accepts = c.playerAccepts;
        const auto endSound = parts.make();
        EXPECT_FALSE(endSound->play()) << c.name;
    }
}

TEST(MediaEndSound, AFailureThePlayerFindsLaterIsSignalled) {
    EndSoundParts parts;
    const auto endSound = parts.make();
    QStringList reasons;
    // Connected before playing, so that no early report is missed. The play itself succeeds; the
    // failure arrives afterwards and only through this signal.
    QObject::connect(endSound.get(), &ui::EndSound::failed,
                     [&](const QString& reason) { reasons << reason; });
    ASSERT_TRUE(endSound->play());
    ASSERT_NE(parts.record->player, nullptr);
    parts.record->player->failNow(QStringLiteral("no audio device"));
    EXPECT_EQ(reasons, QStringList{"no audio device"});
}

TEST(MediaEndSound, ThePlayerGoesWithTheEndSound) {
    EndSoundParts parts;
    auto endSound = parts.make();
    ASSERT_TRUE(endSound->play());
    // The record is still held by the parts, so reading its pointer afterwards is valid.
    endSound.reset();
    EXPECT_EQ(parts.record->player, nullptr);
}

}  // namespace

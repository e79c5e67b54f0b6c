#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Plays sound files. The one implementation lives in a module that is
// loaded the first time a sound plays, so the audio libraries stay out of
// every start. Everything here is inline: the module links nothing of the
// program's own.
class SoundPlayer {
public:
    using FailureCallback = std::function<void(const QString& reason)>;
    using Callback = std::function<void()>;

    SoundPlayer() = default;
    virtual ~SoundPlayer() = default;
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts playing `file` from the beginning and returns at once; false
    // when it cannot be played at all. Errors found later go to the
    // failure callback.
    virtual bool play(const QString& file) = 0;

    void setFailureCallback(FailureCallback callback) { onFailure_ = std::move(callback); }
    // The sound was decoded far enough to know its length.
    void setLoadedCallback(Callback callback) { onLoaded_ = std::move(callback); }
    // The sound played to its end.
    void setFinishedCallback(Callback callback) { onFinished_ = std::move(callback); }

    // Whether the desktop offers an audio output device at all.
    virtual bool hasAudioOutput() const = 0;

protected:
    void reportFailure(const QString& reason) const {
        if (onFailure_) onFailure_(reason);
    }
    void reportLoaded() const {
        if (onLoaded_) onLoaded_();
    }
    void reportFinished() const {
        if (onFinished_) onFinished_();
    }

private:
    FailureCallback onFailure_;
    Callback onLoaded_;
    Callback onFinished_;
};

// The module's one entry point: a new player the caller owns.
using SoundPlayerFactory = SoundPlayer* (*)();
inline constexpr const char* kSoundPlayerFactorySymbol = "quorvane_create_sound_player";

// Loads the sound module from the first of its candidate paths that holds
// it, once, and creates players from it. When none does it logs one line
// and creates no player, without trying again. A loaded module stays
// loaded: the players it made may outlive this object.
class SoundModule {
public:
    explicit SoundModule(QStringList candidates);
    SoundModule(const SoundModule&) = delete;
    SoundModule& operator=(const SoundModule&) = delete;

    std::unique_ptr<SoundPlayer> createPlayer();

    // Beside the executable, where the build and the installation put it.
    static QStringList defaultCandidates();

private:
    void load();

    std::mutex lock_;
    QStringList candidates_;
    bool tried_ = false;
    SoundPlayerFactory factory_ = nullptr;
};

// A player from the program's sound module; null when it cannot be loaded.
std::unique_ptr<SoundPlayer> loadSoundPlayer();

// Makes loadSoundPlayer() load the module at path instead of beside the
// executable: tests and benchmarks run from folders of their own and name
// the module the build made. Call before the first sound.
void setSoundModulePath(const QString& path);

}  // namespace platform

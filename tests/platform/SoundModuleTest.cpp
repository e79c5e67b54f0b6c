#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "EventWait.h"
#include "platform/AppLog.h"
#include "platform/SoundPlayer.h"

namespace {

bool multimediaIsMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6Multimedia");
}

// Collects what the program logs while it lives.
class CapturedLog {
public:
    CapturedLog() {
        platform::AppLog::setWriter(
            [this](const QString&, const QString& message, bool) { lines << message; });
    }
    ~CapturedLog() { platform::AppLog::setWriter({}); }

    QStringList lines;
};

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content) {
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Runs the event loop until the player has reported a failure.
::testing::AssertionResult failureReported(const std::shared_ptr<QStringList>& reasons) {
    return testing_support::waitUntil([&] { return !reasons->isEmpty(); });
}

// Runs the event loop for a moment, or until the player has reported a
// failure.
bool failureReportedWithin(const std::shared_ptr<QStringList>& reasons, int milliseconds) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(milliseconds);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!reasons->isEmpty()) loop.quit();
    });
    poll.start(10);
    loop.exec();
    return !reasons->isEmpty();
}

std::unique_ptr<platform::SoundPlayer> playerRecordingFailures(const std::shared_ptr<QStringList>& reasons) {
    std::unique_ptr<platform::SoundPlayer> player = platform::loadSoundPlayer();
    if (player) player->setFailureCallback([reasons](const QString& reason) { *reasons << reason; });
    return player;
}

}  // namespace

// First in this file: run alone or with the others, nothing has loaded the
// module before it.
TEST(SoundModule, QtMultimediaArrivesOnlyWithTheFirstPlayer) {
    EXPECT_FALSE(multimediaIsMapped());
    CapturedLog log;
    const std::unique_ptr<platform::SoundPlayer> player = platform::loadSoundPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(multimediaIsMapped());
    EXPECT_NE(platform::loadSoundPlayer(), nullptr);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(SoundModule, LooksBesideTheProgramOnly) {
    EXPECT_EQ(platform::SoundModule::defaultCandidates(),
              QStringList{QDir(QCoreApplication::applicationDirPath()).filePath("libquorvane_sound.so")});
}

TEST(SoundModule, AMissingFirstCandidateFallsThroughToTheNext) {
    CapturedLog log;
    platform::SoundModule module(
        {QStringLiteral("/nonexistent/libquorvane_sound.so"), QStringLiteral(QUORVANE_TEST_SOUND_MODULE)});
    EXPECT_NE(module.createPlayer(), nullptr);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(SoundModule, NoUsableModuleGivesNoPlayerAndLogsOneLine) {
    QTemporaryDir folder;
    const QString notALibrary = writeFile(folder, QStringLiteral("libquorvane_sound.so"), "not a library");
    const struct {
        const char* name;
        QStringList candidates;
    } cases[] = {
        {"nowhere to look", {}},
        {"absent", {QStringLiteral("/nonexistent/libquorvane_sound.so")}},
        {"a folder", {folder.path()}},
        {"not a library", {notALibrary}},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        platform::SoundModule module(c.candidates);
        EXPECT_EQ(module.createPlayer(), nullptr) << c.name;
        EXPECT_EQ(module.createPlayer(), nullptr) << c.name;
        ASSERT_EQ(log.lines.size(), 1) << c.name;
        EXPECT_TRUE(log.lines.first().contains(QStringLiteral("sound module"))) << c.name;
        for (const QString& path : c.candidates) EXPECT_TRUE(log.lines.first().contains(path)) << c.name;
    }
}

TEST(SoundPlayer, FilesThatCannotBeReadAreRefusedAtOnce) {
    QTemporaryDir folder;
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", folder.filePath(QStringLiteral("missing.mp3"))},
        {"empty", writeFile(folder, QStringLiteral("empty.mp3"), {})},
        {"a folder", folder.path()},
        {"no path", QString()},
    };
    auto reasons = std::make_shared<QStringList>();
    const std::unique_ptr<platform::SoundPlayer> player = playerRecordingFailures(reasons);
    ASSERT_NE(player, nullptr);
    for (const auto& c : cases) EXPECT_FALSE(player->play(c.path)) << c.name;
    QCoreApplication::processEvents();
    EXPECT_TRUE(reasons->isEmpty());
}

TEST(SoundPlayer, AFileThatIsNoSoundReportsFailure) {
    QTemporaryDir folder;
    const QString path = writeFile(folder, QStringLiteral("complete.mp3"), QByteArray(4096, 'x'));
    auto reasons = std::make_shared<QStringList>();
    const std::unique_ptr<platform::SoundPlayer> player = playerRecordingFailures(reasons);
    ASSERT_NE(player, nullptr);
    // Each play tries afresh, and each failure is refused at once or
    // reported afterwards.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        reasons->clear();
        const bool started = player->play(path);
        EXPECT_TRUE(!started || failureReported(reasons)) << attempt;
    }
}

// No audio device (nor perhaps a decoder) here: only that a readable sound
// starts, and that playing again and dropping the player while it may still
// be playing are safe, are checked.
TEST(SoundPlayer, TheEndSoundStartsAndThePlayerCanBeDroppedWhilePlaying) {
    auto reasons = std::make_shared<QStringList>();
    std::unique_ptr<platform::SoundPlayer> player = playerRecordingFailures(reasons);
    ASSERT_NE(player, nullptr);
    const QString sound = QStringLiteral(QUORVANE_TEST_RESOURCE_DIR "/complete.mp3");
    EXPECT_TRUE(player->play(sound));
    failureReportedWithin(reasons, 200);
    player->play(sound);
    player.reset();
    QCoreApplication::processEvents();
}

// The real "complete.mp3" through the real module, to its end. Decoding it
// needs the decoder plugin the install script adds; a missing decoder fails
// here on every machine. Only a sound that decoded but found no audio output
// to play on is skipped, and says so.
TEST(SoundPlayer, TheEndSoundPlaysToItsEnd) {
    auto reasons = std::make_shared<QStringList>();
    std::unique_ptr<platform::SoundPlayer> player = playerRecordingFailures(reasons);
    ASSERT_NE(player, nullptr);
    auto loaded = std::make_shared<bool>(false);
    auto finished = std::make_shared<bool>(false);
    player->setLoadedCallback([loaded] { *loaded = true; });
    player->setFinishedCallback([finished] { *finished = true; });

    ASSERT_TRUE(player->play(QStringLiteral(QUORVANE_TEST_RESOURCE_DIR "/complete.mp3")));
    const ::testing::AssertionResult ended =
        testing_support::waitUntil([&] { return *finished || !reasons->isEmpty(); });

    if (*finished) return;
    const std::string why = reasons->join(QStringLiteral("; ")).toStdString();
    ASSERT_TRUE(*loaded) << "the sound did not decode: " << why;
    if (!player->hasAudioOutput()) GTEST_SKIP() << "no audio output on this machine to play on: " << why;
    FAIL() << "the sound decoded but did not play: " << (why.empty() ? ended.message() : why);
}

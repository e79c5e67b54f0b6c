#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <thread>

#include "EngineHarness.h"
#include "EventWait.h"
#include "FakeClock.h"
#include "ScriptedResponder.h"
#include "core/EngineLog.h"
#include "core/LogFormat.h"

using core::EngineLog;
using core::maskSecrets;

namespace {

const QDateTime kNoon(QDate(2026, 3, 7), QTime(12, 5, 9));

QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

class LogFile : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("vlQuorvane.log")); }

    QTemporaryDir dir;
    testing_support::FakeClock clock{kNoon};
    testing_support::ScopedScriptedResponder boxes;
    core_testing::ScopedFakeWindows windows;
};

}  // namespace

TEST(LogFormat, StampIsSqlDateTimeInLocalTime) {
    EXPECT_EQ(core::sqlDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), "2026-01-02 03:04:05");
    EXPECT_EQ(core::sqlDateTime(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))), "2026-12-31 23:59:59");
}

TEST(LogFormat, MasksSecretsAndKeepsTheRestOfTheLine) {
    const struct {
        QString line;
        QString expected;
    } cases[] = {
        {"POST https://host/v1/accounts:signUp?key=AIzaSyABC123",
         "POST https://host/v1/accounts:signUp?key=********"},
        {"GET /members/u1.json?auth=abc.def-ghi&print=silent",
         "GET /members/u1.json?auth=********&print=silent"},
        {R"({"idToken":"t1","refreshToken": "t2","email":"a@b.c"})",
         R"({"idToken":"********","refreshToken": "********","email":"a@b.c"})"},
        {R"({"id_token": "x\"y", "refresh_token":"z", "user_id":"u1"})",
         R"({"id_token": "********", "refresh_token":"********", "user_id":"u1"})"},
        {"grant_type=refresh_token&refresh_token=AEu4IL", "grant_type=refresh_token&refresh_token=********"},
        {R"({"email":"a@b.c","password":"hunter2","returnSecureToken":true})",
         R"({"email":"a@b.c","password":"********","returnSecureToken":true})"},
        {"Authorization: Bearer abc123", "Authorization: Bearer ********"},
        {"token eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl seen", "token ******** seen"},
        {R"(ProcessUpdateData: [{"LinuxBinary64bit":{"URL":"https://ann:s3cret@host/q.zip"}}])",
         R"(ProcessUpdateData: [{"LinuxBinary64bit":{"URL":"https://********@host/q.zip"}}])"},
        {R"({"URL":"https:\/\/ann:pw@host\/q.zip","Notes":"http://tok@h:8080/n?a=b@c"})",
         R"({"URL":"https:\/\/********@host\/q.zip","Notes":"http://********@h:8080/n?a=b@c"})"},
        {"mail ann@host.example, time 10:30, https://host/a@b",
         "mail ann@host.example, time 10:30, https://host/a@b"},
        {"monkey=banana turkey=1", "monkey=banana turkey=1"},
        {"Register(,,*8)", "Register(,,*8)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(maskSecrets(c.line), c.expected) << c.line.toStdString();
}

TEST(LogFormat, MasksKnownSecretTextsWhereverTheyAppear) {
    EXPECT_EQ(maskSecrets("path /x/plainsecretvalue/y", {"plainsecretvalue"}), "path /x/********/y");
    // Too short to be a token: left alone rather than masking ordinary words.
    EXPECT_EQ(maskSecrets("a b c", {"b", ""}), "a b c");
}

TEST_F(LogFile, FileLineHasCategoryAndStampAndMemoryLineHasOnlyTheStamp) {
    EngineLog log(path());
    log.Log("APP", "Hello", false);
    EXPECT_EQ(fileLines(path()), QStringList{"[APP] [2026-03-07 12:05:09] Hello"});
    EXPECT_EQ(log.lines(), QStringList{"[2026-03-07 12:05:09] Hello"});
}

TEST_F(LogFile, EdgeCasesOfMessageAndCategory) {
    EngineLog log(path());
    log.Log("APP", "", false);
    log.Log("APP", "two\nlines", false);
    log.Log("app", "lower", false);
    log.Log("SQL", "other", false);
    EXPECT_EQ(fileLines(path()),
              (QStringList{"[APP] [2026-03-07 12:05:09] ", "[APP] [2026-03-07 12:05:09] two", "lines",
                           "[app] [2026-03-07 12:05:09] lower", "[SQL] [2026-03-07 12:05:09] other"}));
    EXPECT_EQ(log.lines(),
              (QStringList{"[2026-03-07 12:05:09] ", "[2026-03-07 12:05:09] two\nlines",
                           "[2026-03-07 12:05:09] lower", "[2026-03-07 12:05:09] ERROR: Bad Log Stream SQL",
                           "[2026-03-07 12:05:09] other"}));
}

TEST_F(LogFile, AppendsToAnExistingFileAndKeepsEarlierRuns) {
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[APP] [2020-01-01 00:00:00] earlier run\n");
    }
    EngineLog log(path());
    log.Log("APP", "Grüße", false);
    const QStringList lines = fileLines(path());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "[APP] [2020-01-01 00:00:00] earlier run");
    EXPECT_EQ(lines[1], QString::fromUtf8("[APP] [2026-03-07 12:05:09] Grüße"));
}

// The log holds the member's e-mail address and user id.
TEST_F(LogFile, IsOwnerOnlyAndAnOlderReadableOneIsNarrowed) {
    const auto mode = [](const QString& file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? (info.st_mode & 0777) : 0777u;
    };
    const mode_t previous = ::umask(0);  // nothing of the mode comes from the umask
    EngineLog fresh(path());
    fresh.Log("APP", "first", false);
    EXPECT_EQ(mode(path()), 0600u);

    const QString older = dir.filePath("older.log");
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[APP] [2020-01-01 00:00:00] earlier run\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(older).constData(), 0644), 0);
    EngineLog log(older);
    log.Log("APP", "member@example.org", false);
    EXPECT_EQ(mode(older), 0600u);
    EXPECT_EQ(fileLines(older).size(), 2);
    ::umask(previous);
}

TEST_F(LogFile, AnUnwritableFileStillKeepsTheLineInMemory) {
    EngineLog log(dir.filePath("missing-folder/vlQuorvane.log"));
    log.Log("APP", "kept", false);
    EXPECT_EQ(log.lines(), QStringList{"[2026-03-07 12:05:09] kept"});
}

TEST_F(LogFile, SecretsAreMaskedInFileMemoryAndBox) {
    EngineLog log(path());
    log.setKnownSecrets({"the-current-refresh-token"});
    log.Log("APP", "refresh with the-current-refresh-token?key=AIzaSecret", true);
    const QString masked = "refresh with ********?key=********";
    EXPECT_EQ(fileLines(path()), QStringList{"[APP] [2026-03-07 12:05:09] " + masked});
    EXPECT_EQ(log.lines(), QStringList{"[2026-03-07 12:05:09] " + masked});
    EXPECT_EQ(boxes->texts(), QStringList{masked});
}

TEST_F(LogFile, DialogShowsTheLogWindowThenTheMessageAlone) {
    EngineLog log(path());
    boxes->whileNextBoxOpen([&] {
        // The log window was brought up before the box opened.
        EXPECT_EQ(windows->calls, QStringList{"LogShowAndScrollToBottom"});
    });
    log.Log("APP", "Something failed", true);
    EXPECT_EQ(boxes->texts(), QStringList{"Something failed"});
    log.Log("APP", "quiet", false);
    EXPECT_EQ(boxes->texts().size(), 1);
}

TEST_F(LogFile, ADialogRequestedFromAnotherThreadOnlyLogs) {
    EngineLog log(path());
    std::thread worker([&] { log.Log("APP", "from worker", true); });
    worker.join();
    EXPECT_EQ(log.lines(), QStringList{"[2026-03-07 12:05:09] from worker"});
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_TRUE(windows->calls.isEmpty());
}

TEST_F(LogFile, LinesOfTwoThreadsNeverInterleave) {
    EngineLog log(path());
    const QString longText(300, QLatin1Char('x'));
    auto writer = [&](const QString& tag) {
        for (int i = 0; i < 300; ++i) log.Log("APP", tag + QString::number(i) + longText, false);
    };
    std::thread a(writer, QStringLiteral("a"));
    std::thread b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    const QStringList lines = fileLines(path());
    ASSERT_EQ(lines.size(), 600);
    for (const QString& line : lines) {
        ASSERT_TRUE(line.startsWith("[APP] [2026-03-07 12:05:09] ")) << line.left(60).toStdString();
        ASSERT_TRUE(line.endsWith(longText));
    }
    EXPECT_EQ(log.lineCount(), 600);
}

TEST_F(LogFile, ALinkInPlaceOfTheFileIsNeverWrittenThrough) {
    const QString victim = dir.filePath("victim");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious\n");
    file.close();
    ASSERT_TRUE(QFile::link(victim, path()));
    EngineLog log(path());
    log.Log("APP", "line", false);
    EXPECT_EQ(fileLines(victim), QStringList{"precious"});
    EXPECT_EQ(log.lines(), QStringList{"[2026-03-07 12:05:09] line"});
}

TEST_F(LogFile, APipeInPlaceOfTheFileNeverBlocksTheLine) {
    const QByteArray fifo = QFile::encodeName(path());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EngineLog log(path());
    auto logged = std::async(std::launch::async, [&log] { log.Log("APP", "line", false); });
    const bool returned = static_cast<bool>(testing_support::waitUntilWithoutEvents(
        [&] { return logged.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    if (!returned) {
        // Lets the blocked writer through, so the failure ends the test.
        const int reader = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
        logged.wait();
        ::close(reader);
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(log.lines(), QStringList{"[2026-03-07 12:05:09] line"});
}

TEST(EngineLogMemory, KeepsABoundedNumberOfTheLatestLines) {
    testing_support::FakeClock clock{kNoon};
    EngineLog log;  // no file
    const qsizetype most = EngineLog::kMostMemoryLines;
    for (qsizetype i = 0; i < most; ++i) log.Log("APP", QString::number(i), false);
    EXPECT_EQ(log.lineCount(), most);
    log.Log("APP", QString::number(most), false);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), most - EngineLog::kDroppedAtOnce);
    EXPECT_EQ(lines.first(), "[2026-03-07 12:05:09] " + QString::number(EngineLog::kDroppedAtOnce + 1));
    EXPECT_EQ(lines.last(), "[2026-03-07 12:05:09] " + QString::number(most));
}

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "CollectorProcess.h"
#include "EventWait.h"
#include "analytics/AnalyticsHost.h"
#include "analytics/LogToAnalytics.h"
#include "platform/AppLog.h"

using namespace analytics;

namespace {

using Fields = std::map<QString, QString>;

// Counts the sender's reads of its switches, each after the read itself: a
// test that sees a count go up knows which value the sender went by.
class FakeHost : public AnalyticsHost {
public:
    bool SystemOffline() const override {
        const bool read = offline;
        ++offlineReads;
        return read;
    }
    bool GetAppAnalyticsEnabled() const override {
        const bool read = enabled;
        ++enabledReads;
        return read;
    }
    QString AppVersion() const override { return QStringLiteral("1.0.0 (69)"); }
    QString ExecutableFileName() const override { return QStringLiteral("Quorvane.exe"); }

    std::atomic<bool> offline{false};
    std::atomic<bool> enabled{true};
    mutable std::atomic<int> offlineReads{0};
    mutable std::atomic<int> enabledReads{0};
};

// Collects what the sender logs; the writer runs on the main thread.
class LogCapture {
public:
    LogCapture() {
        platform::AppLog::setWriter([this](const QString& category, const QString& message, bool dialog) {
            EXPECT_EQ(category, "APP");
            EXPECT_FALSE(dialog);
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            lines.push_back(message);
        });
    }
    ~LogCapture() { platform::AppLog::setWriter({}); }

    int count(const QString& prefix) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const QString& line) { return line.startsWith(prefix); }));
    }

    std::vector<QString> lines;
};

// Runs the event loop until the condition holds, while the work it waits
// on progresses (cpuBoundMs bounds that work's processor time).
::testing::AssertionResult waitFor(const std::function<bool()>& condition,
                                   int cpuBoundMs = testing_support::kEventWaitMs) {
    return testing_support::waitUntil(condition, cpuBoundMs);
}

// Whether the sender's thread waits, as it does in a pass's sleep: it has
// begun its passes.
bool senderWaits() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "analytics") continue;
        const std::string state = testing_support::processState(task.toLongLong());
        if (state.find(" state S ") != std::string::npos) return true;
    }
    return false;
}

Fields fieldsOf(const QJsonValue& hit) {
    Fields fields;
    const QJsonObject object = hit.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) fields[it.key()] = it.value().toString();
    return fields;
}

SystemIdentity testIdentity() {
    SystemIdentity identity;
    identity.userName = "DOVRIN";
    identity.hostName = "desk";
    identity.machineId = "machine-1";
    identity.machineUuid = "uuid-1";
    return identity;
}

class LogToAnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString(); }

    AnalyticsSettings settings(long transferTimeoutMs = testing_support::kEventWaitMs) const {
        AnalyticsSettings result;
        result.collectUrl = standin.baseUrl() + "/collect";
        result.caFile = standin.caFile();
        result.trackingId = "UA-64059817-2";
        result.connectTimeoutMs = testing_support::kEventWaitMs;
        result.transferTimeoutMs = transferTimeoutMs;
        return result;
    }

    std::unique_ptr<LogToAnalytics> makeSender(long transferTimeoutMs = testing_support::kEventWaitMs) {
        auto sender = std::make_unique<LogToAnalytics>(host, settings(transferTimeoutMs), testIdentity());
        sender->AppName = "Quorvane";
        return sender;
    }

    int storedHits() { return standin.hits().size(); }

    // Waits for a condition on the hits stored and the replies logged, with
    // those two as its progress: asking the stand-in for its hits makes it
    // work at every look, work that would pass for progress long after a
    // hit was lost.
    ::testing::AssertionResult waitForHits(const std::function<bool()>& condition) {
        return testing_support::waitFor(
            "the hits", condition,
            {"the hits stored and replies logged", [this] { return storedHits() + log.count("GA: "); }},
            testing_support::kEventWaitMs, [this] { return hitsStanding(); });
    }

    std::string hitsStanding() {
        return std::to_string(storedHits()) + " hits stored, " + std::to_string(log.count("GA: ")) +
               " replies logged";
    }

    CollectorProcess standin;
    FakeHost host;
    LogCapture log;
};

Fields commonFields() {
    return {{"v", "1"},
            {"tid", "UA-64059817-2"},
            {"cid", LogToAnalytics::UserID()},
            {"ul", QLocale().name()},
            {"an", "Quorvane"},
            {"av", "1.0.0"},
            {"cd1", "0"},
            {"cd2", "development"}};
}

Fields merged(Fields fields, const Fields& more) {
    fields.insert(more.begin(), more.end());
    return fields;
}

}  // namespace

TEST_F(LogToAnalyticsTest, PostsEventPageViewAndTimingWithTheirExactFields) {
    auto sender = makeSender();
    sender->AddEvent("Startup", "Quorvane.exe", "1", "Startup");
    sender->AddPageView("MainWindow");
    sender->AddTiming("Load", "Sessions", 2, "");
    sender->Run();

    ASSERT_TRUE(waitForHits([&] { return storedHits() == 3 && log.count("GA: ") == 3; }));
    std::vector<Fields> stored;
    for (const QJsonValue& hit : standin.hits()) stored.push_back(fieldsOf(hit));
    const std::vector<Fields> expected = {
        merged(commonFields(),
               {{"t", "event"}, {"ec", "Quorvane.exe"}, {"ea", "Startup"}, {"el", "Startup"}, {"ev", "1"}}),
        merged(commonFields(), {{"t", "pageview"}, {"dp", "Quorvane.exe/MainWindow"}}),
        merged(commonFields(), {{"t", "timing"}, {"utc", "Load"}, {"utv", "Sessions"}, {"utt", "2000"}}),
    };
    for (const Fields& hit : expected) EXPECT_NE(std::find(stored.begin(), stored.end(), hit), stored.end());

    // The log keeps each hit in the order its parameters were added.
    const QString common =
        QString(
            "v=\"1\" tid=\"UA-64059817-2\" cid=\"%1\" ul=\"%2\" an=\"Quorvane\" av=\"1.0.0\" "
            "cd1=\"0\" cd2=\"development\"")
            .arg(LogToAnalytics::UserID(), QLocale().name());
    const std::vector<QString> expectedLines = {
        "GA: " + common + " t=\"pageview\" dp=\"Quorvane.exe/MainWindow\"; result: ",
        "GA: " + common + " t=\"event\" ec=\"Quorvane.exe\" ea=\"Startup\" el=\"Startup\" ev=\"1\"; result: ",
        "GA: " + common + " t=\"timing\" utc=\"Load\" utv=\"Sessions\" utt=\"2000\"; result: ",
    };
    for (const QString& line : expectedLines) {
        EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), line), log.lines.end()) << line.toStdString();
    }
}

TEST_F(LogToAnalyticsTest, EveryHitOfTheRunCarriesTheSameClientId) {
    auto sender = makeSender();
    sender->AddEvent("a", "c", "", "");
    const QString clientId = LogToAnalytics::UserID();
    sender->AddEvent("b", "c", "", "");
    EXPECT_EQ(clientId.size(), 28);
    EXPECT_TRUE(clientId.endsWith('='));
    sender->Run();

    ASSERT_TRUE(waitForHits([&] { return storedHits() == 2; }));
    for (const QJsonValue& hit : standin.hits()) EXPECT_EQ(fieldsOf(hit)["cid"], clientId);
}

TEST_F(LogToAnalyticsTest, HitsQueuedAcrossManyPassesAreAllPosted) {
    constexpr int kRounds = 6;
    constexpr int kHitsPerRound = 15;
    auto sender = makeSender();
    sender->Run();
    for (int round = 0; round < kRounds; ++round) {
        for (int n = 0; n < kHitsPerRound; ++n) {
            sender->AddEvent("Burst", "Test", QString::number(round * kHitsPerRound + n), "");
        }
        // Every other burst is taken by a pass before the next comes, so
        // bursts land both together in one pass's sleep and in passes of
        // their own.
        if (round % 2 == 1) {
            ASSERT_TRUE(waitFor([&] { return host.enabledReads >= (round + 1) * kHitsPerRound; }));
        }
    }

    constexpr int kTotal = kRounds * kHitsPerRound;
    // Progress is a reply logged, each after its hit was stored: asking the
    // stand-in for its hits at every look would make it work, and that work
    // would pass for progress long after a hit was lost. Ninety posts to the
    // sanitizer stand-in are a process's worth of work.
    const auto repliesLogged = [&] { return log.count("GA: "); };
    ASSERT_TRUE(testing_support::waitFor(
        "every hit's reply logged and the hit stored",
        [&] { return repliesLogged() == kTotal && storedHits() == kTotal; },
        {"the replies logged", repliesLogged}, testing_support::kProcessWaitMs,
        [&] { return hitsStanding(); }));
    std::set<int> values;
    for (const QJsonValue& hit : standin.hits()) values.insert(fieldsOf(hit)["ev"].toInt());
    EXPECT_EQ(values.size(), static_cast<size_t>(kTotal));
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), kTotal - 1);
}

TEST_F(LogToAnalyticsTest, OfflineFlagIsReadWhenTheHitIsPosted) {
    {
        // Queued while online, posted while offline: dropped without a trace.
        auto sender = makeSender();
        sender->AddEvent("Dropped", "Test", "", "");
        host.offline = true;
        sender->Run();
        ASSERT_TRUE(waitFor([&] { return host.offlineReads > 0; }));  // weighed while offline
        EXPECT_EQ(storedHits(), 0);
        EXPECT_TRUE(log.lines.empty());

        // Later hits go out once the connection is back.
        host.offline = false;
        sender->AddEvent("Back", "Test", "", "");
        ASSERT_TRUE(waitForHits([&] { return storedHits() == 1; }));
    }
    {
        // Queued while offline, posted after the flag cleared: sent.
        auto sender = makeSender();
        host.offline = true;
        sender->AddEvent("Sent", "Test", "", "");
        host.offline = false;
        sender->Run();
        ASSERT_TRUE(waitForHits([&] { return storedHits() == 2; }));
    }
    const QJsonArray hits = standin.hits();
    EXPECT_EQ(fieldsOf(hits[0])["ea"], "Back");
    EXPECT_EQ(fieldsOf(hits[1])["ea"], "Sent");
}

TEST_F(LogToAnalyticsTest, DisabledAnalyticsDropEveryHitAndSayItOnce) {
    host.enabled = false;
    auto sender = makeSender();
    for (int n = 0; n < 3; ++n) sender->AddPageView("Main");
    sender->Run();
    ASSERT_TRUE(waitFor([&] { return log.count("App analytics disabled") == 1; }));
    const int weighed = host.enabledReads;
    sender->AddPageView("Later");
    // Weighed, and its pass over: a line it sent is queued by then.
    ASSERT_TRUE(waitFor([&] { return host.enabledReads > weighed && senderWaits(); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(storedHits(), 0);
    EXPECT_EQ(log.lines, std::vector<QString>{"App analytics disabled"});
}

TEST_F(LogToAnalyticsTest, ErrorReplyIsLoggedOnOneLine) {
    ASSERT_TRUE(standin.failNext(1, 500, "first line\r\nsecond\fthird"));
    auto sender = makeSender();
    sender->AddEvent("a", "c", "", "");
    sender->Run();

    ASSERT_TRUE(waitFor([&] { return log.count("GA: ") == 1; }));
    EXPECT_TRUE(log.lines[0].endsWith("; result: first line  second third")) << log.lines[0].toStdString();
}

TEST_F(LogToAnalyticsTest, QuotesAndBackslashesAreEscapedInTheLogAndEncodedInTheBody) {
    auto sender = makeSender();
    sender->AddEvent("say \"hi\"", "back\\slash & more", "", "caf\u00e9 + tea");
    sender->Run();

    ASSERT_TRUE(waitForHits([&] { return storedHits() == 1 && log.count("GA: ") == 1; }));
    const Fields stored = fieldsOf(standin.hits()[0]);
    EXPECT_EQ(stored.at("ea"), "say \"hi\"");
    EXPECT_EQ(stored.at("ec"), "back\\slash & more");
    EXPECT_EQ(stored.at("el"), "caf\u00e9 + tea");
    EXPECT_TRUE(
        log.lines[0].contains("ec=\"back\\\\slash & more\" ea=\"say \\\"hi\\\"\" el=\"caf\u00e9 + tea\""))
        << log.lines[0].toStdString();
}

TEST_F(LogToAnalyticsTest, SlowReplyDoesNotHoldUpLaterPosts) {
    ASSERT_TRUE(standin.stallNext(1, 6000));
    auto sender = makeSender();
    sender->AddEvent("Slow", "Test", "", "");
    sender->Run();
    ASSERT_TRUE(waitForHits([&] { return storedHits() == 1; }));  // stored; the reply is held back
    sender->AddEvent("Next", "Test", "", "");

    // The later post gets its reply first, and each reply logs its own hit.
    ASSERT_TRUE(waitFor([&] { return log.count("GA: ") == 2; }));
    EXPECT_TRUE(log.lines[0].contains("ea=\"Next\"")) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[1].contains("ea=\"Slow\"")) << log.lines[1].toStdString();
}

TEST_F(LogToAnalyticsTest, TimedOutPostIsDroppedQuietly) {
    ASSERT_TRUE(standin.stallNext(1, 5000));
    auto sender = makeSender(/*transferTimeoutMs=*/800);
    sender->AddEvent("TimesOut", "Test", "", "");
    sender->Run();
    ASSERT_TRUE(waitForHits([&] { return storedHits() == 1; }));

    sender->AddEvent("After", "Test", "", "");
    ASSERT_TRUE(waitFor([&] { return log.count("GA: ") == 1; }));
    // The sender ends once its posts have, the one timed out included;
    // what they logged is queued by then.
    sender->Quit();
    ASSERT_TRUE(waitFor([&] { return sender->IsFinished(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(log.lines.size(), 1u) << log.lines.back().toStdString();
    EXPECT_TRUE(log.lines[0].contains("ea=\"After\""));
}

TEST_F(LogToAnalyticsTest, RefusedConnectionDropsTheHitQuietly) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();  // nothing listens there any more

    AnalyticsSettings refused = settings();
    refused.collectUrl = QString("https://127.0.0.1:%1/collect").arg(port);
    LogToAnalytics sender(host, refused, testIdentity());
    sender.AddEvent("a", "c", "", "");
    sender.Run();
    ASSERT_TRUE(waitFor([&] { return host.enabledReads > 0; }));  // the post has begun
    sender.Quit();
    ASSERT_TRUE(waitFor([&] { return sender.IsFinished(); }));
    QCoreApplication::processEvents();  // a line the post sent is queued by then
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LogToAnalyticsTest, UntrustedCertificateIsRefused) {
    AnalyticsSettings untrusted = settings();
    untrusted.caFile.clear();  // the system store does not know the stand-in's CA
    LogToAnalytics sender(host, untrusted, testIdentity());
    sender.AddEvent("a", "c", "", "");
    sender.Run();
    ASSERT_TRUE(waitFor([&] { return host.enabledReads > 0; }));  // the post has begun
    // The sender ends once the post has.
    sender.Quit();
    ASSERT_TRUE(waitFor([&] { return sender.IsFinished(); }));
    QCoreApplication::processEvents();  // a line the post sent is queued by then
    EXPECT_EQ(storedHits(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LogToAnalyticsTest, QuitStillPostsWhatTheLastPassTook) {
    auto sender = makeSender();
    sender->Run();
    sender->AddEvent("BeforeQuit", "Test", "", "");
    ASSERT_TRUE(waitFor(senderWaits));
    sender->Quit();  // during that pass's sleep
    sender->AddEvent("AlsoBeforeSwap", "Test", "", "");

    ASSERT_TRUE(waitFor([&] { return sender->IsFinished() && log.count("GA: ") == 2; }))
        << sender->IsFinished() << " " << log.lines.size() << " " << storedHits();
    EXPECT_EQ(storedHits(), 2);

    // Once everything the test started has returned, nothing more can post.
    sender->AddEvent("AfterEnd", "Test", "", "");
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    EXPECT_EQ(storedHits(), 2);
}

TEST_F(LogToAnalyticsTest, DestroyingStopsTheThreadPromptly) {
    constexpr int kTransferTimeoutMs = testing_support::kEventWaitMs;
    // Past the posts' transfer time-out, which then ends a post left alone.
    ASSERT_TRUE(standin.stallNext(3, 2 * kTransferTimeoutMs));
    auto sender = makeSender(kTransferTimeoutMs);
    sender->Run();
    for (int n = 0; n < 3; ++n) sender->AddEvent("InFlight", "Test", "", "");
    ASSERT_TRUE(waitForHits([&] { return storedHits() == 3; }));  // all three posts wait for replies

    // Destroyed on a thread of its own, so the test can wait on it while it
    // progresses: a sender that sat out its posts' time-out would do nothing
    // for far longer than a wait's stall window, however busy the machine.
    // The test's thread leaves its events meanwhile, so the sender is never
    // in use on two threads.
    static_assert(kTransferTimeoutMs > 3 * testing_support::kStallWindowMs / 2);
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        sender.reset();
        destroyed = true;
    });
    const auto outcome = testing_support::waitWhileProgressing([&] { return destroyed.load(); }, {}, {},
                                                               testing_support::Events::Held);
    if (outcome.end != testing_support::WaitOutcome::End::Came) {
        // The destroyer still holds the sender and may never let go of it:
        // it can be neither joined nor left behind.
        std::fprintf(stderr, "Destroying the sender did not end while it progressed\n");
        std::_Exit(1);
    }
    destroyer.join();

    LogToAnalytics neverStarted(host, settings(), testIdentity());
    neverStarted.AddEvent("Lost", "Test", "", "");
}

TEST(LogToAnalyticsTexts, ErrorSendText) {
    EXPECT_EQ(
        LogToAnalytics::kErrorSend(),
        "There was a problem with sending data to Google Analytics!  Do you want to continue sending data "
        "to Google Analytics?");
}

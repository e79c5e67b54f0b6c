/*
 * Exercises the engine through its public calls and checks what it leaves behind: log lines, the
 * preferences file, queued events and requests to the windows. Each fixture test has its own
 * harness, and h.start() builds the engine, so what a test writes to the preferences before that
 * call is what the engine loads. Start() only constructs; the guest sign-up and the bot details
 * come with a separate Init(). A second start() in the same test stands for a restart on the same
 * files. Timer ticks and finished update checks are mostly called directly, without waiting for
 * them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "EngineHarness.h"
#include "EventWait.h"
#include "ScriptedResponder.h"
#include "core/RefreshTokenTimer.h"
#include "core/ServiceTimer.h"
#include "core/UpdateCheckReport.h"
#include "core/WindowPosition.h"
#include "platform/AppLog.h"

using core_testing::EngineHarness;

namespace {

// The harness's fixed clock as the log prints it. The space at the end belongs to it: an empty
// message is logged as exactly this text.
const QString kStamp = QStringLiteral("[2026-05-04 09:30:00] ");

QString executableName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

class Engine : public ::testing::Test {
protected:
    // Declared before the fake windows, so on the way out the windows are uninstalled first and
    // the engine is destroyed after them.
    EngineHarness h;
    testing_support::ScopedScriptedResponder boxes;
    core_testing::ScopedFakeWindows windows;
};

}  // namespace

TEST_F(Engine, FirstStartCreatesFolderBannerPreferencesEventsAndTimers) {
    // Makes sure the folder found below was created by the engine and not by the harness.
    ASSERT_FALSE(QFileInfo::exists(h.dataFolder()));
    auto& engine = h.start();

    EXPECT_TRUE(QFileInfo(h.dataFolder()).isDir());
    // The folder, the log and the preferences name the account: owner-only.
    const auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Qt reports the current user's rights as separate User bits beside the Owner bits. They are
    // masked out here, so a group or other bit that is set still fails the comparison.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFileInfo(h.dataFolder()).permissions() & ~userBits, ownerOnlyFolder);
    EXPECT_EQ(QFileInfo(h.dataFolder() + "/vlQuorvane.log").permissions() & ~userBits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QStringList banner = {
        kStamp + "----------------------------------------",
        kStamp + QCoreApplication::applicationName() + " starting",
        kStamp + "Version:         (build 69)",
        kStamp + "Visit https://www.quorvane.com for support and for more great software!\n",
        kStamp,
    };
    // The log in memory holds one entry per message, even for the fourth one with its line feed
    // inside.
    EXPECT_EQ(engine.AppLog().mid(0, 5), banner);
    EXPECT_EQ(engine.AppLog().last(), kStamp + "Service timer interval is 30 seconds");
    EXPECT_TRUE(engine.AppLog().contains(kStamp + "Set new CheckForUpdates true"));
    const QStringList file = h.logFileLines();
    // Five messages take six lines in the file because of that extra line feed, so the fifth
    // message is at index 5 there. The size is asserted first because indexing past the end would
    // crash the run.
    ASSERT_GE(file.size(), 6);
    EXPECT_EQ(file[0], "[APP] " + banner[0]);
    EXPECT_EQ(file[2], "[APP] " + banner[2]);
    EXPECT_EQ(file[3],
              "[APP] " + kStamp + "Visit https://www.quorvane.com for support and for more great software!");
    EXPECT_EQ(file[4], "");  // the line feed that ends the fourth message
    EXPECT_EQ(file[5], "[APP] " + kStamp);

    const QMap<QString, QString> expectedPrefs = {{"interval", "60"},
                                                  {"firstRun", "1"},
                                                  {"appAnalyticsEnabled", "1"},
                                                  {"timerWindowOnTop", "true"},
                                                  {"checkForUpdates", "1"}};
    // Compares the whole map, so an unexpected key fails too. The account keys are missing because
    // an empty value is not stored.
    EXPECT_EQ(h.prefsOnDisk(), expectedPrefs);

    ASSERT_EQ(h.events.size(), 2u);
    EXPECT_EQ(h.events[0].action, "Startup:First Start");
    EXPECT_EQ(h.events[0].category, executableName());
    EXPECT_EQ(h.events[0].value, "1");
    EXPECT_EQ(h.events[0].label, "Startup");
    EXPECT_EQ(h.events[1].action, "Startup:MacOS");
    EXPECT_EQ(h.events[1].value, "0");
    EXPECT_EQ(h.events[1].label, "Startup");

    EXPECT_TRUE(engine.GetTimerWindowOnTop());
    EXPECT_EQ(engine.GetUserID(), "");
    EXPECT_EQ(engine.GetUserName(), "");
    EXPECT_EQ(engine.GetUserIdToken(), "");
    EXPECT_EQ(engine.GetUserRefreshToken(), "");
    EXPECT_TRUE(engine.GetAppAnalyticsEnabled());
    EXPECT_TRUE(engine.GetCheckForUpdates());
    // Starts true and is cleared by the first completed check, which is how that check is known as
    // the automatic one.
    EXPECT_TRUE(engine.StartupUpdateCheck);
    EXPECT_FALSE(engine.SystemOffline());

    EXPECT_TRUE(engine.serviceTimer().isActive());
    EXPECT_FALSE(engine.serviceTimer().isSingleShot());
    // Timers count milliseconds: 30000 is the 30 seconds announced in the log.
    EXPECT_EQ(engine.serviceTimer().interval(), 30000);
    EXPECT_TRUE(engine.refreshTokenTimer().isActive());
    EXPECT_FALSE(engine.refreshTokenTimer().isSingleShot());
    // 162000000 ms / 3600000 ms per hour = 45 hours.
    EXPECT_EQ(engine.refreshTokenTimer().interval(), 162000000);
}

TEST_F(Engine, NormalStartLoadsTheStoredAccountAndQueuesNothing) {
    // Must come before start(), since the engine reads the file while it is constructed.
    h.writePrefs(
        "userID\tu-1\nusername\tAnna\nuserToken\tid-token-abc\nuserRefreshToken\trefresh-xyz\n"
        "timerWindowOnTop\ttrue\nfirstRun\t1\n");
    auto& engine = h.start();
    EXPECT_EQ(engine.GetUserID(), "u-1");
    EXPECT_EQ(engine.GetUserName(), "Anna");
    EXPECT_EQ(engine.GetUserIdToken(), "id-token-abc");
    EXPECT_EQ(engine.GetUserRefreshToken(), "refresh-xyz");
    EXPECT_TRUE(engine.GetTimerWindowOnTop());
    EXPECT_TRUE(h.events.empty());
    // The stored text has no such key, so this value was added by the start itself.
    EXPECT_EQ(h.prefsOnDisk().value("checkForUpdates"), "1");
    EXPECT_FALSE(h.prefsOnDisk().contains("interval"));  // defaults are written only on a first start
}

TEST_F(Engine, OnTopFlagLoadsTrueOnlyForTheTextTrue) {
    for (const char* stored : {"yes", "1", "false", "TRUE"}) {
        // The previous round's engine still exists here and is destroyed inside start(), after
        // this text is written. The test therefore relies on a closing engine not saving its
        // preferences again.
        h.writePrefs(QStringLiteral("timerWindowOnTop\t") + stored + "\n");
        // Case is ignored, so "TRUE" loads as true, while "yes" and "1" load as false.
        EXPECT_EQ(h.start().GetTimerWindowOnTop(), QString(stored).toLower() == "true") << stored;
    }
}

TEST_F(Engine, UnreadablePreferencesAreKeptAsideAndTheStartCountsAsFirst) {
    // A folder of that name cannot be opened as a text file.
    ASSERT_TRUE(QDir().mkpath(h.prefsPath()));
    // A file inside the folder shows later that the folder was moved with its content, not deleted
    // and made anew.
    QFile marker(h.prefsPath() + "/note");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    auto& engine = h.start();

    // The upgrade event comes first, followed by the same two events as on a first start.
    ASSERT_EQ(h.events.size(), 3u);
    EXPECT_EQ(h.events[0].action, "Startup:Upgrade Prefs");
    EXPECT_EQ(h.events[0].category, "App");
    EXPECT_EQ(h.events[0].value, "1");
    EXPECT_EQ(h.events[0].label, "Startup");
    EXPECT_EQ(h.events[1].action, "Startup:First Start");
    EXPECT_EQ(h.events[2].action, "Startup:MacOS");
    EXPECT_EQ(engine.GetUserID(), "");
    EXPECT_TRUE(engine.GetTimerWindowOnTop());

    // The end of the name varies, so it is matched by pattern; exactly one copy must have been
    // kept.
    const QStringList kept = QDir(h.dataFolder()).entryList({"vlQuorvane.preferences.unreadable-*"});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(h.dataFolder() + "/" + kept[0] + "/note"));
    // An ordinary file now stands where the folder was, so saving works again.
    EXPECT_TRUE(QFileInfo(h.prefsPath()).isFile());
    // Only the account keys (empty) and the on-top flag are set afresh; the
    // other first-start defaults belong to a new file only.
    const QMap<QString, QString> expectedPrefs = {{"timerWindowOnTop", "true"}, {"checkForUpdates", "1"}};
    EXPECT_EQ(h.prefsOnDisk(), expectedPrefs);
    EXPECT_TRUE(engine.AppLog().filter("Preferences file could not be read; kept as").size() == 1);
}

TEST_F(Engine, EverySetterAssignsStoresAndSavesAtOnce) {
    auto& engine = h.start();
    // Pointers to member functions let one loop drive four setter and getter pairs. A new account
    // field needs a matching pair of signatures and its key in the file.
    const struct {
        void (core::Quorvane_Engine::*set)(const QString&);
        QString (core::Quorvane_Engine::*get)() const;
        const char* key;
    } setters[] = {
        {&core::Quorvane_Engine::SetUserID, &core::Quorvane_Engine::GetUserID, "userID"},
        {&core::Quorvane_Engine::SetUserIdToken, &core::Quorvane_Engine::GetUserIdToken, "userToken"},
        {&core::Quorvane_Engine::SetUsername, &core::Quorvane_Engine::GetUserName, "username"},
        {&core::Quorvane_Engine::SetUserRefreshToken, &core::Quorvane_Engine::GetUserRefreshToken,
         "userRefreshToken"},
    };
    for (const auto& s : setters) {
        (engine.*s.set)("value-of-" + QString(s.key));
        EXPECT_EQ((engine.*s.get)(), "value-of-" + QString(s.key));
        // Read from disk right after the call, so a setter that saved only at exit would fail
        // here.
        EXPECT_EQ(h.prefsOnDisk().value(s.key), "value-of-" + QString(s.key));
        (engine.*s.set)("");
        EXPECT_EQ((engine.*s.get)(), "");
        // An empty value removes the key, so logging out leaves no empty lines behind.
        EXPECT_FALSE(h.prefsOnDisk().contains(s.key)) << s.key;
    }

    engine.SetTimerWindowOnTop(false);
    EXPECT_FALSE(engine.GetTimerWindowOnTop());
    // False is stored by leaving the key out, and a missing key loads as false after a restart.
    EXPECT_FALSE(h.prefsOnDisk().contains("timerWindowOnTop"));
    engine.SetTimerWindowOnTop(true);
    EXPECT_EQ(h.prefsOnDisk().value("timerWindowOnTop"), "true");

    engine.SetCheckForUpdates(false);
    EXPECT_EQ(engine.AppLog().last(), kStamp + "Set new CheckForUpdates false");
    // Off has to be written as -1 here: a missing checkForUpdates is set to 1 by the next start,
    // so leaving the key out would turn the checks on again.
    EXPECT_EQ(h.prefsOnDisk().value("checkForUpdates"), "-1");
    EXPECT_FALSE(engine.GetCheckForUpdates());
}

TEST_F(Engine, AccountSurvivesARestart) {
    auto& first = h.start();
    first.SetUserID("u-9");
    first.SetUsername("Ben");
    first.SetUserIdToken("id-token-9");
    first.SetUserRefreshToken("refresh-token-9");
    // A first start turns this flag on, so finding it off after the restart shows that the choice
    // was kept.
    first.SetTimerWindowOnTop(false);
    // Destroys the first engine, so the reference named first must not be used from here on.
    auto& second = h.start();
    EXPECT_EQ(second.GetUserID(), "u-9");
    EXPECT_EQ(second.GetUserName(), "Ben");
    EXPECT_EQ(second.GetUserIdToken(), "id-token-9");
    EXPECT_EQ(second.GetUserRefreshToken(), "refresh-token-9");
    EXPECT_FALSE(second.GetTimerWindowOnTop());
    EXPECT_TRUE(h.events.empty());
}

TEST_F(Engine, TokensNeverReachTheLog) {
    auto& engine = h.start();
    // The engine masks the token it currently holds, so it has to be set before the line is
    // logged. The match is by value: the text is replaced in the middle of a sentence that does
    // not mark it as a token.
    engine.SetUserIdToken("id-token-that-is-secret");
    platform::AppLog::app("request with id-token-that-is-secret in it");
    EXPECT_EQ(engine.AppLog().last(), kStamp + "request with ******** in it");
    // The file is checked as well as the memory log, since the two are separate copies of each
    // line.
    EXPECT_FALSE(h.logFileLines().join('\n').contains("id-token-that-is-secret"));
}

TEST_F(Engine, EveryLayerLogsThroughTheEngine) {
    auto& engine = h.start();
    // Goes through the static AppLog, which start() has connected to the engine, so the line gets
    // the same stamp and reaches both logs.
    platform::AppLog::app("from a lower layer");
    EXPECT_EQ(engine.AppLog().last(), kStamp + "from a lower layer");
    EXPECT_EQ(h.logFileLines().last(), "[APP] " + kStamp + "from a lower layer");
}

TEST_F(Engine, AppNameDropsATrailingDebugSuffix) {
    // The application name belongs to the whole process, so it is put back at the end.
    const QString saved = QCoreApplication::applicationName();
    auto& engine = h.start();
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"Quorvane.debug", "Quorvane"},
                 {".debug", ""},
                 {"my.debug.app", "my.debug.app"},
                 {"Tool.DEBUG", "Tool"},
                 {"Plain", "Plain"}};
    for (const auto& c : cases) {
        // The engine is already running, so the name is looked up on each call. The suffix is
        // dropped only at the very end and in either case: "my.debug.app" stays whole, and
        // ".debug" leaves an empty name.
        QCoreApplication::setApplicationName(c.name);
        EXPECT_EQ(engine.getMyAppName(), c.expected) << c.name;
    }
    QCoreApplication::setApplicationName(saved);
}

TEST_F(Engine, ReminderLevelsAreKeptPerExactDateAndTime) {
    auto& engine = h.start();
    // A session that was not recorded reads as level 0.
    EXPECT_EQ(engine.GetNotifiedSession("2026-05-04", "10:00:00"), 0);
    engine.SetNotifiedSession("2026-05-04", "10:00:00", 2);
    EXPECT_EQ(engine.GetNotifiedSession("2026-05-04", "10:00:00"), 2);
    // Neither the date nor the time alone matches; both must be the same.
    EXPECT_EQ(engine.GetNotifiedSession("2026-05-05", "10:00:00"), 0);
    EXPECT_EQ(engine.GetNotifiedSession("2026-05-04", "11:00:00"), 0);
    engine.SetNotifiedSession("2026-05-04", "10:00:00", 1);  // the last value wins, not the highest
    EXPECT_EQ(engine.GetNotifiedSession("2026-05-04", "10:00:00"), 1);
}

TEST(WindowPosition, ParsesFieldsAsTruncatedNumbers) {
    // Numbers are cut toward zero, so 12.9 gives 12 and -3.7 gives -3, and a field that is no
    // number, like "x9", gives 0. With four fields the fifth keeps its former 77; fields after the
    // fifth are ignored.
    const struct {
        QString text;
        core::WindowRect expected;
    } cases[] = {
        {"10,20,300,400", {10, 20, 300, 400, 77}},
        {"10,20,300,400,1,7", {10, 20, 300, 400, 1}},
        {"12.9,-3.7,x9,40", {12, -3, 0, 40, 77}},
        {"-1920,-50,800,600,0", {-1920, -50, 800, 600, 0}},
        {"", {5, 6, 7, 8, 77}},
        {"1,2,3", {5, 6, 7, 8, 77}},  // too few fields: nothing restored
    };
    for (const auto& c : cases) {
        // Filled anew for each case with values that stand out, so a field the parser left alone
        // can be told from one it set.
        core::WindowRect rect{5, 6, 7, 8, 77};
        core::parseWindowPos(c.text, rect);
        EXPECT_EQ(rect.left, c.expected.left) << c.text.toStdString();
        EXPECT_EQ(rect.top, c.expected.top) << c.text.toStdString();
        EXPECT_EQ(rect.width, c.expected.width) << c.text.toStdString();
        EXPECT_EQ(rect.height, c.expected.height) << c.text.toStdString();
        EXPECT_EQ(rect.fifth, c.expected.fifth) << c.text.toStdString();
    }
    // Writing gives five fields, the same form the parser reads back.
    EXPECT_EQ(core::formatWindowPos({-10, 20, 300, 400, 1}), "-10,20,300,400,1");
}

TEST_F(Engine, WindowPositionsAreSavedAndRestored) {
    auto& engine = h.start();
    qint64 l = 1, t = 2, w = 3, ht = 4, f = 5;
    engine.GetWindowPos("timer", l, t, w, ht, f);
    // The extra parentheses are needed: the macro would otherwise split its arguments at the
    // commas inside the braces. An unknown window leaves the caller's five values as they were, so
    // callers pass their defaults in.
    EXPECT_EQ((std::vector<qint64>{l, t, w, ht, f}), (std::vector<qint64>{1, 2, 3, 4, 5}));
    // Asking for an unknown window also adds an empty entry under its name.
    ASSERT_EQ(engine.WindowPos.count("timer"), 1u);
    EXPECT_EQ(engine.WindowPos["timer"], "");

    engine.SetWindowPos("main", -1200, -30, 640, 480, 1);
    EXPECT_EQ(engine.WindowPos["main"], "-1200,-30,640,480,1");
    // The key in the file is the window's name followed by "WindowPos".
    EXPECT_EQ(h.prefsOnDisk().value("mainWindowPos"), "-1200,-30,640,480,1");

    auto& restarted = h.start();
    // The variables still hold 1 to 5 here, so the values checked below can only have come from
    // the stored text.
    restarted.GetWindowPos("main", l, t, w, ht, f);
    EXPECT_EQ((std::vector<qint64>{l, t, w, ht, f}), (std::vector<qint64>{-1200, -30, 640, 480, 1}));
}

TEST_F(Engine, ForegroundBookkeepingSwitchesOnlyOnFirstShownAndLastHidden) {
    auto& engine = h.start();
    EXPECT_EQ(h.transforms, std::vector<int>{4});  // "App" recorded hidden at construction
    h.transforms.clear();

    engine.MakeForeground(true, "vlQuorvane");
    // Showing a window that is already flagged shown changes nothing, so a single transform is
    // recorded.
    engine.MakeForeground(true, "vlQuorvane");
    EXPECT_EQ(h.transforms, std::vector<int>{1});
    EXPECT_TRUE(engine.WindowIsOpen("vlQuorvane"));
    // Asking about an unknown name simply gives false.
    EXPECT_FALSE(engine.WindowIsOpen("never-entered"));

    engine.MakeForeground(true, "vlLog");
    engine.MakeForeground(false, "vlQuorvane");
    EXPECT_EQ(h.transforms, std::vector<int>{1});  // the log window is still flagged shown
    engine.MakeForeground(false, "vlLog");
    // Only when the last shown window is hidden does the process go back: mode 1 is the foreground
    // form and 4 the UIElement form, as the two failure lines below name them.
    EXPECT_EQ(h.transforms, (std::vector<int>{1, 4}));

    // A result other than zero is logged as a failure, yet the window is still flagged as shown:
    // the bookkeeping follows the request, not the result.
    h.transformResult = -1;
    engine.MakeForeground(true, "vlQuorvane");
    EXPECT_EQ(engine.AppLog().last(), kStamp + "Transform to Foreground failed");
    EXPECT_TRUE(engine.WindowIsOpen("vlQuorvane"));
    engine.MakeForeground(false, "vlQuorvane");
    EXPECT_EQ(engine.AppLog().last(), kStamp + "Transform to UIElement failed");
}

TEST(UpdateCheckReport, LineAndBoxForEveryResult) {
    const QString mail = "help@example.org";
    // Begins with a space because it is joined straight onto the sentence that ends the box text.
    const QString contact = " Please try again later. If this problem persists please contact " + mail;
    const struct {
        int code;
        // Result 0 is listed with both values: at startup it is only logged, while a check made
        // later also gets a box. Errors such as -70 and 404 show their box even at startup.
        bool startup;
        QString line;
        // Empty means that no box is shown and the result is only logged.
        QString box;
    } cases[] = {
        {-100, false, "Update already in progress", ""},
        {-70, true, "This OS is not supported (missing required tools)",
         "Update Error\n\nThis OS is not supported (missing required tools)."},
        {-50, false, "Aborted (no write permission)", ""},
        {-1, false, "Error, user chose to try later", ""},
        {0, true, "No updates available", ""},
        {0, false, "No updates available",
         "Latest Version Installed\n\nThere are no updates available currently."},
        {1, false, "Updates available, but ignored", ""},
        {2, false, "Updates available", ""},
        {3, false, "Required update available", ""},
        {4, false, "Fetching update information", ""},
        {404, true, "The URL resulted in a 404 error",
         "Update Error\n\nThe URL resulted in a 404 error." + contact},
        {7, false, "UNKNOWN RESULT: '7'", "Update Error\n\nThere was an unknown error: '7'." + contact},
        {-9999, true, "UNKNOWN RESULT: '-9999'",
         "Update Error\n\nThere was an unknown error: '-9999'." + contact},
    };
    for (const auto& c : cases) {
        const auto report = core::reportUpdateResult(c.code, c.startup, mail);
        // An unknown code is quoted in both texts, so a user's message can name it, as with 7 and
        // -9999.
        EXPECT_EQ(report.logLine, c.line) << c.code;
        EXPECT_EQ(report.boxText, c.box) << c.code;
    }
}

TEST_F(Engine, OnlyTheFirstCompletedCheckCountsAsTheStartupCheck) {
    auto& engine = h.start();
    // The harness installs no update checker, so the end of a check is called directly.
    engine.Checker_ExecuteAsyncComplete(0);
    EXPECT_EQ(engine.AppLog().last(), kStamp + "No updates available");
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_FALSE(engine.StartupUpdateCheck);
    // The same result as before now opens a box, because the first call cleared
    // StartupUpdateCheck.
    engine.Checker_ExecuteAsyncComplete(0);
    EXPECT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(boxes->texts()[0].startsWith("Latest Version Installed"));
}

TEST_F(Engine, InitSignsUpAGuestWhenNoRefreshTokenIsStored) {
    auto& engine = h.start();
    // Removes the events of the construction, so the single one counted below comes from Init().
    h.events.clear();
    // The fake client exists only after start(), and Init() fetches the details, so they have to
    // be set between the two.
    h.api->botDetails = std::make_shared<cloud::RizovSessionDetails>();
    engine.Init();
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].action, "Startup");
    EXPECT_EQ(h.events[0].category, executableName());
    EXPECT_EQ(h.events[0].value, "1");
    EXPECT_EQ(h.events[0].label, "Startup");
    EXPECT_EQ(h.api->registerCalls, 1);
    EXPECT_EQ(h.api->botCalls, 1);
    // Compares pointers: the engine keeps the very object the client returned, not a copy.
    EXPECT_EQ(engine.BotDetails, h.api->botDetails);
    // The fake writes the account through its host, the engine, whose setters save it. Init()
    // itself is not followed by a separate save here.
    EXPECT_EQ(h.prefsOnDisk().value("userID"), "guest-uid");
    EXPECT_EQ(h.prefsOnDisk().value("userRefreshToken"), "guest-refresh-token-456");
}

TEST_F(Engine, InitWithAStoredRefreshTokenSignsUpNothing) {
    // Only the refresh token is stored, without a user ID, so that token alone is what holds back
    // the sign-up.
    h.writePrefs("userRefreshToken\tstored-refresh\n");
    auto& engine = h.start();
    engine.Init();
    EXPECT_EQ(h.api->registerCalls, 0);
    // The start does not renew the token either; that is left to the timer's tick.
    EXPECT_EQ(h.api->refreshCalls, 0);
    EXPECT_EQ(h.api->botCalls, 1);
}

TEST_F(Engine, AFailedGuestSignUpIsLoggedAndTheStartGoesOn) {
    auto& engine = h.start();
    // The client is created inside start() with sign-up working, so the refusal can be set only
    // now, before Init().
    h.api->registerSucceeds = false;
    engine.Init();
    EXPECT_TRUE(engine.AppLog().contains(kStamp + "Could not create anonymous account"));
    EXPECT_EQ(h.api->botCalls, 1);
    // Null because the fake was given no details, not because the sign-up failed; the request
    // itself was made.
    EXPECT_EQ(engine.BotDetails, nullptr);
    EXPECT_EQ(engine.GetUserID(), "");
}

TEST_F(Engine, TokenRefreshTickRenewsThenReloadsOnlyAVisibleMainWindow) {
    auto& engine = h.start();
    // Runs the four combinations to show that the outcome of the renewal does not change what the
    // windows are asked.
    for (const bool renewalWorks : {true, false}) {
        for (const bool visible : {true, false}) {
            windows->calls.clear();
            windows->mainVisible = visible;
            h.api->refreshSucceeds = renewalWorks;
            // The counter keeps growing through the loop, so each round compares with its own
            // starting value.
            const int before = h.api->refreshCalls;
            // Runs the tick directly, since the real interval is 45 hours.
            engine.refreshTokenTimer().Event_Action();
            EXPECT_EQ(h.api->refreshCalls, before + 1);
            // Visibility is asked in both cases, but the reload follows only when the window is
            // showing.
            const QStringList expected = visible
                                             ? QStringList{"MainWindowVisible", "MainWindowRefreshSessions"}
                                             : QStringList{"MainWindowVisible"};
            EXPECT_EQ(windows->calls, expected);
        }
    }
}

TEST_F(Engine, StatusMenuHoldsItsNineEntriesInOrder) {
    auto& engine = h.start();
    const auto& items = engine.statusMenu().Items();
    const QStringList titles = {
        "Show Window",        "Show Log", "",    "Visit Website...", "Check for updates...", "Report Bug...",
        "Request Feature...", "",         "Quit"};
    // Tag 0 marks the two separators, which also have empty titles. The tags do not follow the
    // order of the menu, so an entry must be moved together with its tag.
    const std::vector<int> tags = {103, 104, 0, 105, 109, 106, 107, 0, 101};
    // Stops the test on a wrong count, because the loop below indexes both tables by the menu's
    // size.
    ASSERT_EQ(items.size(), 9u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->Title, titles[int(i)]);
        EXPECT_EQ(items[i]->tag, tags[i]);
        EXPECT_EQ(items[i]->isSeparator(), tags[i] == 0);
    }
}

TEST_F(Engine, StatusMenuShowLogLogsItsClickBeforeTheWindowOpens) {
    auto& engine = h.start();
    // Index 1 is Show Log and index 0 Show Window, in the order the test above fixes.
    const auto& showLog = engine.statusMenu().Items()[1];
    showLog->Event_Action();
    // The click is still the last line because the fake window logs nothing of its own.
    EXPECT_EQ(engine.AppLog().last(), kStamp + "Menu click: Show Log");
    EXPECT_EQ(windows->calls, QStringList{"ShowLogWindow"});
    engine.statusMenu().Items()[0]->Event_Action();
    EXPECT_EQ(windows->calls.last(), "ShowMainWindow");
}

TEST_F(Engine, BothTimersRunTheirTicksFromTheEventLoop) {
    auto& engine = h.start();
    // Setting the interval of a running QTimer starts it again with the new value, so both tick
    // within milliseconds instead of after 30 seconds and 45 hours.
    engine.serviceTimer().setInterval(5);
    engine.refreshTokenTimer().setInterval(5);
    // Waits for a tick of each; the checks below say which did not come.
    static_cast<void>(testing_support::waitUntil(
        [&] {
            // The refresh tick is seen by the fake client's call count, the service tick only by
            // its log line.
            return h.api->refreshCalls > 0 && engine.AppLog().contains(kStamp + "Service timer triggered");
        },
        testing_support::kEventWaitMs));
    EXPECT_TRUE(engine.AppLog().contains(kStamp + "Service timer triggered"));
    EXPECT_GE(h.api->refreshCalls, 1);
}

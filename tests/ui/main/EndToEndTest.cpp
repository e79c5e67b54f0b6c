// The real engine and main window against the local stand-in service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "EventWait.h"
#include "FakeClock.h"
#include "ScriptedResponder.h"
#include "SheetSteps.h"
#include "StandinProcess.h"
#include "TempDataHome.h"
#include "cloud/Quorvane_API.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "kits/JsonObject.h"
#include "kits/RestClient.h"
#include "platform/AppLog.h"
#include "prefs/NamedStrings.h"
#include "ui/UiWindows.h"
#include "ui/main/TabPanel.h"
#include "ui/main/vlLogin.h"
#include "ui/main/vlQuorvane.h"
#include "ui/main/vlRegister.h"
#include "ui/timer/vlTimer.h"
#include "ui/widgets/HelpBrowser.h"

using prefs::NamedStrings;

namespace {

using mainwindow_testing::whenSheetOpens;

// The real windows layer, except that the timer window is only recorded.
class RecordingTimerWindows : public ui::UiWindows {
public:
    // The base class gets an opener that notes the address and reports success, so no browser is
    // started. openedUrls is constructed after the base, so the opener must not be called before
    // construction is complete.
    RecordingTimerWindows()
        : UiWindows([this](const QUrl& url) {
              openedUrls << url.toString();
              return true;
          }) {}
    void ShowTimerWindow() override {
        ++timerShown;
        if (realTimer) UiWindows::ShowTimerWindow();
    }
    // The session is copied into timerSession first and only then moved on to the real layer; the
    // other way round, the record would be left null.
    void SetTimerSession(std::shared_ptr<cloud::RizovSession> session, bool bots) override {
        timerSession = session;
        timerBots = bots;
        if (realTimer) UiWindows::SetTimerSession(std::move(session), bots);
    }
    bool realTimer = false;  // the real timer window opens too
    int timerShown = 0;
    std::shared_ptr<cloud::RizovSession> timerSession;
    bool timerBots = false;
    QStringList openedUrls;
};

// Each test gets its own data folder, service process and application. SetUp leaves the
// application opened, and the tests then drive the main window and compare what it shows with the
// engine and the service.
class AgainstStandin : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the rest of SetUp and the test's body, but GoogleTest still
        // calls TearDown.
        ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
        // The environment and the windows layer have to be in place before the application opens,
        // since opening it already contacts the service to sign up the guest.
        env = std::make_unique<testing_support::ScopedStandinEnvironment>(standin);
        core::setEngineWindows(windows);
        core::App* app = core::App::_NewAppInstance();
        app->Event_Open(core::EngineParts{});
    }
    void TearDown() override {
        // Taken down in reverse: the windows first, then the application they use, then the
        // windows layer and the environment. The windows are looked up with find(), so none is
        // created just to be deleted; deleting a null pointer does nothing.
        delete ui::vlTimer::find();
        if (ui::vlQuorvane* w = ui::vlQuorvane::find()) {
            w->close();
            delete w;
        }
        delete core::App::instance();
        core::setEngineWindows(nullptr);
        env.reset();
    }

    // Valid only between SetUp and TearDown, while the application exists.
    core::Quorvane_Engine& engine() { return *core::App::instance()->Engine; }
    // The form of the date that the list rows begin with and that the API takes.
    static QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

    // Members are constructed in this order before SetUp and destroyed in reverse after TearDown,
    // so the folder outlives the service process and both outlive the application.
    testing_support::TempDataHome home;
    testing_support::StandinProcess standin;
    std::unique_ptr<testing_support::ScopedStandinEnvironment> env;
    // The time stands at 10:20 until a test sets it: 11:00 is the next hour to book, and a 10:00
    // session has been running for 20 minutes.
    testing_support::FakeClock clock{QDateTime(QDate::currentDate(), QTime(10, 20))};
    testing_support::ScopedScriptedResponder boxes;
    // The fixture keeps its own share, so a test can read what was recorded whoever else holds the
    // layer.
    std::shared_ptr<RecordingTimerWindows> windows = std::make_shared<RecordingTimerWindows>();
};

}  // namespace

TEST_F(AgainstStandin, FirstStartKeepsTheGuestAccountInOwnerOnlyPreferences) {
    const QString prefsPath = home.programFolder() + "/vlQuorvane.preferences";
    struct stat info {};
    ASSERT_EQ(::stat(prefsPath.toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 is read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Read back from disk into a separate object, so the comparison with the engine below shows
    // what was really written.
    NamedStrings onDisk;
    ASSERT_TRUE(onDisk.Read(prefsPath, true));
    const QString userId = onDisk.Get("userID", QString());
    const QString idToken = onDisk.Get("userToken", QString());
    EXPECT_FALSE(userId.isEmpty());
    EXPECT_FALSE(idToken.isEmpty());
    EXPECT_FALSE(onDisk.Get("userRefreshToken", QString()).isEmpty());
    EXPECT_EQ(userId, engine().GetUserID());
    EXPECT_EQ(idToken, engine().GetUserIdToken());

    // The service holds the guest's member record.
    kits::RestClient client;
    client.SetCaFile(standin.caFile());
    ASSERT_TRUE(client.Connect(standin.host(), standin.port(), true, true))
        << client.LastErrorText().toStdString();
    // The token is percent-encoded, as a character such as & or + in it would otherwise change the
    // query.
    const QString reply = client.FullRequestNoBody(
        "GET", "/members/" + userId + ".json?auth=" + QUrl::toPercentEncoding(idToken));
    EXPECT_EQ(client.ResponseStatusCode(), 200);
    kits::JsonObject record;
    EXPECT_TRUE(record.Load(reply)) << reply.toStdString();
}

TEST_F(AgainstStandin, GuestBooksJoinsAndLeavesTheNextHour) {
    ASSERT_FALSE(engine().GetUserIdToken().isEmpty());  // the first start signed up a guest
    ui::vlQuorvane* w = ui::vlQuorvane::instance();
    EXPECT_EQ(w->lblLogin()->text(), "Logged in as Guest User");
    EXPECT_EQ(w->lstSessions()->count(), 0);
    EXPECT_EQ(w->lstPublicSessions()->count(), 0);
    // The tutorial page arrives in the background, so its text can be read only after a page has
    // been shown.
    EXPECT_TRUE(testing_support::waitUntil([w] { return w->htmlTutorial()->pagesShown() > 0; },
                                           testing_support::kEventWaitMs));
    EXPECT_TRUE(w->htmlTutorial()->toPlainText().contains("Working together with Quorvane"));

    // The hour list starts at 1:00, so index 10 is 11:00, and index 0 of the other list makes it
    // AM.
    w->popTime()->setCurrentIndex(10);  // 11:00
    w->popAMPM()->setCurrentIndex(0);
    w->txtTask()->setText("Write the report");
    w->btnConfirmSession()->click();
    // Asserted, not just expected: item(0) of an empty list is null and the next line would
    // dereference it.
    ASSERT_EQ(w->lstSessions()->count(), 1);
    EXPECT_EQ(w->lstSessions()->item(0)->text(), today() + " 11:00:00: Write the report");
    ASSERT_EQ(w->lstPublicSessions()->count(), 1);
    EXPECT_EQ(w->lstPublicSessions()->item(0)->text(), today() + " 11:00 AM");

    // The clock is moved to the very start of the session before joining it.
    clock.set(QDateTime(QDate::currentDate(), QTime(11, 0, 0)));
    w->tabSessions()->setCurrentIndex(1);
    w->lstSessions()->setCurrentRow(0);
    w->btnJoinSession()->click();
    ASSERT_NE(windows->timerSession, nullptr);
    EXPECT_EQ(windows->timerSession->Time, "11:00:00");
    // Compares pointers: the timer gets the engine's own session object, not a copy.
    EXPECT_EQ(windows->timerSession, engine().SessionList()->front());
    EXPECT_TRUE(windows->timerBots);
    // What the engine's timers read through the windows layer.
    EXPECT_TRUE(windows->MainWindowVisible());
    w->chkEnableBots()->setChecked(false);
    EXPECT_FALSE(windows->MainWindowEnableBots());
    // The refresh must leave one row, not add the same session a second time.
    windows->MainWindowRefreshSessions();
    EXPECT_EQ(w->lstSessions()->count(), 1);

    // Queued before the click, because the question is asked and answered while the click is being
    // handled.
    boxes->queueAnswer(platform::Answer::Yes);
    w->lstSessions()->setCurrentRow(0);
    w->btnCancelSession()->click();
    EXPECT_EQ(w->lstSessions()->count(), 0);
    w->tabSessions()->setCurrentIndex(0);
    EXPECT_EQ(w->lstPublicSessions()->count(), 0);
    // Asked through the API, so that the booking is known to be gone from the service and not only
    // from the lists.
    EXPECT_TRUE(engine().API->GetSessions()->empty());
    const auto hours = engine().API->GetPublicSessions(today());
    ASSERT_TRUE(hours.has_value());
    // The hours are keyed by number, 11 for 11:00. With its only member gone, the hour is no
    // longer listed at all.
    EXPECT_FALSE(hours->contains(11));
    // Only the leave question was asked; nothing failed.
    EXPECT_EQ(boxes->texts().size(), 1) << boxes->texts().join(" | ").toStdString();
}

TEST_F(AgainstStandin, GuestClaimsTheAccountSignsOutAndSignsInAgain) {
    ui::vlQuorvane* w = ui::vlQuorvane::instance();
    ASSERT_EQ(w->btnRegister()->text(), "Claim Account");
    whenSheetOpens<ui::vlRegister>([](ui::vlRegister* sheet) {
        sheet->txtUsername()->setText("Ann");
        sheet->txtEmail()->setText("ann@example.test");
        sheet->txtPassword()->setText("Secret-123");
        sheet->txtPasswordConfirm()->setText("Secret-123");
        sheet->chkAgree()->setChecked(true);
        sheet->btnRegister()->click();
    });
    w->btnRegister()->click();
    EXPECT_EQ(boxes->texts(), QStringList{"Account has been created.\n\nYou may now login."});
    EXPECT_EQ(w->lblLogin()->text(), "Logged in as Ann");

    // Kept to compare after the later sign-in, which must lead back to this same account and not
    // to a new one.
    const QString claimedId = engine().GetUserID();
    w->btnLogout()->click();
    EXPECT_EQ(w->lblLogin()->text(), "Not logged in.");

    // Removes the claim's own message, so the counts below are those of the sign-in alone.
    boxes->clear();
    whenSheetOpens<ui::vlLogin>([this](ui::vlLogin* sheet) {
        sheet->txtUsername()->setText("ann@example.test");
        sheet->txtPassword()->setText("wrong-password");
        sheet->btnLogin()->click();
        EXPECT_EQ(boxes->texts().size(), 2) << boxes->texts().join(" | ").toStdString();
        // value() gives an empty string when the index is out of range, so a missing second box
        // fails the comparison instead of crashing inside the modal loop.
        EXPECT_EQ(boxes->texts().value(1),
                  "There was an error logging in. Please double check your credentials and try again.");
        sheet->txtPassword()->setText("Secret-123");
        sheet->btnLogin()->click();
    });
    w->btnLogin()->click();
    EXPECT_EQ(boxes->texts().size(), 2);
    // Signed in to the claimed account, under the name the claim gave it.
    EXPECT_EQ(engine().GetUserID(), claimedId);
    EXPECT_FALSE(engine().GetUserIdToken().isEmpty());
    // Only the address was typed at this sign-in, so the name has to come from the account.
    EXPECT_EQ(engine().GetUserName(), "Ann");
    EXPECT_EQ(w->lblLogin()->text(), "Logged in as Ann");
    EXPECT_FALSE(w->btnRegister()->isVisibleTo(w));
}

TEST_F(AgainstStandin, SigningOutWithTheTimerOpenShowsNoBox) {
    // Has to be set before joining, since the layer looks at it at the moment the timer is asked
    // for.
    windows->realTimer = true;
    ui::vlQuorvane* w = ui::vlQuorvane::instance();
    w->popTime()->setCurrentIndex(9);  // 10:00, begun 20 minutes ago
    w->popAMPM()->setCurrentIndex(0);
    w->txtTask()->setText("Focus");
    w->btnConfirmSession()->click();
    w->tabSessions()->setCurrentIndex(1);
    ASSERT_EQ(w->lstSessions()->count(), 1);
    w->lstSessions()->setCurrentRow(0);
    w->btnJoinSession()->click();
    ui::vlTimer* timer = ui::vlTimer::find();
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(timer->ActiveSession, nullptr);
    EXPECT_TRUE(boxes->texts().isEmpty()) << boxes->texts().join(" | ").toStdString();
    // The sign-out destroys the timer window, so it is watched through a pointer that turns null
    // with it; the plain one must not be used after that.
    QPointer<ui::vlTimer> watched(timer);

    w->btnLogout()->click();
    EXPECT_TRUE(testing_support::waitUntil([&] { return watched.isNull(); }, testing_support::kEventWaitMs));
    // What followed the sign-out before: the timer's reloads, the member
    // coming back to the main window, the date changed.
    w->Event_Activate();
    w->Event_Activate();
    // Picks another date while nobody is signed in; this too must pass without a box.
    w->popDate()->setCurrentIndex(1);
    EXPECT_TRUE(boxes->texts().isEmpty()) << boxes->texts().join(" | ").toStdString();
    // A refused request could leave a line in the log without opening a box, so the log is
    // searched as well.
    for (const QString& line : engine().AppLog())
        EXPECT_FALSE(line.contains("Permission denied")) << line.toStdString();
    EXPECT_EQ(w->lstPublicSessions()->count(), 0);
}

TEST(WebAddresses, ABrowserThatCannotBeStartedIsLogged) {
    QStringList log;
    platform::AppLog::setWriter([&log](const QString&, const QString& message, bool) { log << message; });
    // The opener reads this variable by reference on every call: the first address meets false and
    // is logged, the second meets true and is not.
    bool started = false;
    ui::UiWindows windows([&started](const QUrl&) { return started; });
    windows.OpenWebAddress(QStringLiteral("https://127.0.0.1/software/timer.php"));
    started = true;
    windows.OpenWebAddress(QStringLiteral("https://127.0.0.1/software/other.php"));
    // The writer refers to the local list, so it is taken out before that list goes out of scope.
    platform::AppLog::setWriter({});
    EXPECT_EQ(log, QStringList{QStringLiteral(
                       "The web browser could not be started for https://127.0.0.1/software/timer.php")});
}

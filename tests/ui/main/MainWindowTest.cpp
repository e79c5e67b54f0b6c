// The main window under the offscreen platform, on a fake cloud client.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <iterator>
#include <vector>

#include "MainWindowHarness.h"
#include "platform/MessageBoxResponder.h"
#include "prefs/NamedStrings.h"
#include "ui/main/KeyField.h"
#include "ui/main/TabPanel.h"
#include "ui/main/vlQuorvane.h"
#include "ui/widgets/HelpBrowser.h"

using mainwindow_testing::MainWindowHarness;
using platform::Answer;

namespace {

// Window coordinates of a control's rectangle.
QRect inWindow(ui::vlQuorvane* w, QWidget* control) {
    // Measured from content(), not from the window frame, so the numbers compare directly with
    // sizes given to setContentSize.
    return QRect(control->mapTo(w->content(), QPoint(0, 0)), control->size());
}

void resizeContent(ui::vlQuorvane* w, QSize size) {
    w->setContentSize(size);
    // Lets pending layout and resize events run, so geometry read right after this call is
    // current.
    QApplication::processEvents();
}

void selectOwnRow(ui::vlQuorvane* w, int row) {
    // The tab comes first: switching to the own sessions asks for them again, and a row picked
    // earlier could be lost when the list is rebuilt.
    w->tabSessions()->setCurrentIndex(1);
    w->lstSessions()->setCurrentRow(row);
}

QString storedWindowPos(core::Quorvane_Engine& engine) {
    // The last number is 1 while the help panel is hidden and 0 while it shows. Starting it at -1
    // makes a value that GetWindowPos left unwritten stand out in the text.
    qint64 l = 0, t = 0, wd = 0, h = 0, x = -1;
    engine.GetWindowPos("main", l, t, wd, h, x);
    return QStringLiteral("%1,%2,%3,%4,%5").arg(l).arg(t).arg(wd).arg(h).arg(x);
}

}  // namespace

// Takes each control's rectangle at two window sizes and compares the difference with a table, so
// a wrong anchor shows up under the control's name.
TEST(MainWindowLayout, ControlsFollowTheirLocksWhenTheWindowGrows) {
    MainWindowHarness h;
    h.engine();
    ui::vlQuorvane* w = h.open();
    QApplication::processEvents();
    // The table below depends on this starting size: going from 840 x 532 to 1000 x 700 is the
    // growth of 160 x 168 it is written for. With another size, every later comparison would
    // mislead, so the test stops here.
    ASSERT_EQ(w->contentSize(), QSize(840, 532));
    EXPECT_EQ(w->windowTitle(), "Quorvane");
    // A negative bottom edge puts the whole field above the content area. It is not hidden, since
    // a hidden widget could not take the keyboard focus.
    EXPECT_LT(inWindow(w, w->txtKeys()).bottom(), 0);  // never seen
    EXPECT_FALSE(w->grpSystemOffline()->isVisible());
    for (QWidget* child : w->findChildren<QWidget*>()) {
        // findChildren searches all levels; the parent check keeps the direct children, the only
        // ones that must have an object name.
        if (child->parent() == w->content()) {
            EXPECT_FALSE(child->objectName().isEmpty());
        }
    }

    // How each control moves (dx, dy) and grows (dw, dh) when the window
    // grows by 160 x 168: the help page takes both, the session lists the
    // height, what sits under them moves down, the right-hand buttons move
    // right, the rest stays. Each control is measured with its tab selected; 1 is the own sessions.
    const struct {
        const char* name;
        QWidget* control;
        int tab, dx, dy, dw, dh;
    } locks[] = {
        {"htmlTutorial", w->htmlTutorial(), 0, 0, 0, 160, 168},
        {"grpList", w->grpList(), 0, 0, 0, 0, 168},
        {"tabSessions", w->tabSessions(), 0, 0, 0, 0, 168},
        {"lstPublicSessions", w->lstPublicSessions(), 0, 0, 0, 0, 168},
        {"Label6", w->Label6(), 0, 0, 168, 0, 0},
        {"Label1", w->Label1(), 0, 0, 168, 0, 0},
        {"lblVersion", w->lblVersion(), 0, 0, 168, 0, 0},
        {"btnVisitProductPage", w->btnVisitProductPage(), 0, 160, 0, 0, 0},
        {"btnCheckUpdates", w->btnCheckUpdates(), 0, 160, 0, 0, 0},
        {"grpNew", w->grpNew(), 0, 0, 0, 0, 0},
        {"lblLogin", w->lblLogin(), 0, 0, 0, 0, 0},
        {"btnRegister", w->btnRegister(), 0, 0, 0, 0, 0},
        {"lstSessions", w->lstSessions(), 1, 0, 0, 0, 168},
        {"btnJoinSession", w->btnJoinSession(), 1, 0, 168, 0, 0},
        {"chkEnableBots", w->chkEnableBots(), 1, 0, 168, 0, 0},
    };
    // A page that is not selected may not have been laid out yet, so each tab is selected and its
    // events processed before its controls are read. The result has the same order as locks, which
    // lets the loop below pair them by index.
    const auto measure = [&] {
        std::vector<QRect> rects(std::size(locks));
        for (int tab : {0, 1}) {
            w->tabSessions()->setCurrentIndex(tab);
            QApplication::processEvents();
            for (std::size_t i = 0; i < std::size(locks); ++i)
                if (locks[i].tab == tab) rects[i] = inWindow(w, locks[i].control);
        }
        return rects;
    };
    const std::vector<QRect> before = measure();
    resizeContent(w, QSize(1000, 700));
    const std::vector<QRect> after = measure();
    for (std::size_t i = 0; i < std::size(locks); ++i) {
        const auto& lock = locks[i];
        // Label6 has dy 168 and dh 0, so its rectangle moves down with its size unchanged;
        // lstSessions has dh 168, so its top stays and only its bottom edge moves.
        EXPECT_EQ(after[i], before[i].translated(lock.dx, lock.dy).adjusted(0, 0, lock.dw, lock.dh))
            << lock.name;
    }

    EXPECT_TRUE(w->tOfflineCheck()->isActive());
    // Intervals are in milliseconds: five seconds for the offline check, one hour for the help
    // page.
    EXPECT_EQ(w->tOfflineCheck()->interval(), 5000);
    EXPECT_TRUE(w->tHelpUpdate()->isActive());
    EXPECT_EQ(w->tHelpUpdate()->interval(), 3600000);
    EXPECT_EQ(w->tOfflineCheck()->Window(), w);
    EXPECT_GE(w->content()->minimumWidth(), 485);
    EXPECT_GE(w->content()->minimumHeight(), 450);
}

TEST(MainWindowLayout, OnlyTheSelectedTabsControlsShow) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    EXPECT_TRUE(w->lstPublicSessions()->isVisible());
    EXPECT_TRUE(w->Label1()->isVisible());
    // Nothing hides this list by name: a widget on an unselected page is not visible, because its
    // page is not.
    EXPECT_FALSE(w->lstSessions()->isVisible());
    EXPECT_FALSE(w->btnJoinSession()->isVisible());
    EXPECT_FALSE(w->btnCancelSession()->isEnabled());
    EXPECT_TRUE(w->chkEnableBots()->isChecked());
    w->tabSessions()->setCurrentIndex(1);
    EXPECT_FALSE(w->lstPublicSessions()->isVisible());
    EXPECT_TRUE(w->lstSessions()->isVisible());
    EXPECT_TRUE(w->chkEnableBots()->isVisible());
    // The tab alone enables the button; no session is selected yet. A click in this state is
    // answered with a message, which the JoinAndLeave test checks.
    EXPECT_TRUE(w->btnCancelSession()->isEnabled());
}

TEST(MainWindowOpen, GuestStateBothListsAndOneWindow) {
    MainWindowHarness h;
    // Added before open(), because opening loads both lists. The later session goes in first, so
    // finding "Early" in row 0 proves that the window sorts.
    h.api().addSession("2026-05-04", "15:00:00", "Late");
    h.api().addSession("2026-05-04", "09:00:00", "Early");
    // The keys are hours of the day from 0 to 23: 15 appears as 3:00 PM in the second row.
    h.api().publicHours = {{9, 1}, {15, 1}};
    ui::vlQuorvane* w = h.open();
    EXPECT_EQ(ui::vlQuorvane::instance(), w);
    EXPECT_EQ(w->lblLogin()->text(), "Logged in as Guest User");
    EXPECT_EQ(w->btnRegister()->text(), "Claim Account");
    // isVisibleTo leaves the window's own visibility out of the answer, so this checks the
    // button's state alone.
    EXPECT_FALSE(w->btnLogin()->isVisibleTo(w));
    EXPECT_TRUE(w->btnLogout()->isVisibleTo(w));
    ASSERT_EQ(w->lstSessions()->count(), 2);
    EXPECT_EQ(w->lstSessions()->item(0)->text(), "2026-05-04 09:00:00: Early");
    EXPECT_EQ(w->selectedSession(), nullptr);
    // The engine's list is sorted too: it is the same array.
    EXPECT_EQ(h.engine().SessionList()->front()->Time, "09:00:00");
    ASSERT_EQ(w->lstPublicSessions()->count(), 2);
    EXPECT_EQ(w->lstPublicSessions()->item(1)->text(), "2026-05-04 3:00 PM");
    EXPECT_TRUE(h.api().calls.contains("GetPublicSessions(2026-05-04)"));
    EXPECT_TRUE(h.boxes->texts().isEmpty());
    EXPECT_TRUE(h.engine().WindowIsOpen("vlQuorvane"));
    h.closeWindow();
    EXPECT_FALSE(h.engine().WindowIsOpen("vlQuorvane"));
}

TEST(MainWindowOpen, AccountStatesFollowTheEngine) {
    MainWindowHarness h;
    // The token decides first: without one nobody is logged in. With a token, an empty user name
    // means a guest and a filled one a member.
    h.engine().SetUserIdToken("");
    ui::vlQuorvane* w = h.open();
    EXPECT_EQ(w->lblLogin()->text(), "Not logged in.");
    EXPECT_FALSE(w->grpNew()->isEnabled());
    EXPECT_FALSE(w->grpList()->isEnabled());
    EXPECT_TRUE(w->btnLogin()->isVisibleTo(w));
    EXPECT_EQ(w->btnRegister()->text(), "Register");
    // open() returns the existing window while there is one, so it has to be closed for the next
    // open() to start from the changed account.
    h.closeWindow();

    h.engine().SetUserIdToken("token");
    h.engine().SetUsername("Ann");
    w = h.open();
    EXPECT_EQ(w->lblLogin()->text(), "Logged in as Ann");
    EXPECT_FALSE(w->btnRegister()->isVisibleTo(w));
    // The caption is checked even though the button is hidden: "Claim Account" belongs to the
    // guest state and must not linger for a member.
    EXPECT_EQ(w->btnRegister()->text(), "Register");
    EXPECT_TRUE(w->grpNew()->isEnabled());
}

TEST(MainWindowOpen, LogoutForgetsTheAccountEverywhere) {
    MainWindowHarness h;
    h.api().addSession("2026-05-04", "15:00:00", "Late");
    h.api().publicHours = {{15, 1}};
    ui::vlQuorvane* w = h.open();
    ASSERT_EQ(w->lstSessions()->count(), 1);
    ASSERT_EQ(w->lstPublicSessions()->count(), 1);
    // Opening has already loaded both lists; clearing here means that any entry found later was
    // caused by the logout or by what follows it.
    h.api().calls.clear();
    w->btnLogout()->click();
    // The session window goes with the account, and nothing is asked with
    // the token just dropped: the lists are emptied instead.
    EXPECT_TRUE(h.windows->calls.contains("CloseTimerWindow"));
    EXPECT_TRUE(h.api().calls.isEmpty()) << h.api().calls.join(" ").toStdString();
    EXPECT_EQ(w->lstPublicSessions()->count(), 0);
    w->Event_Activate();  // (the activation right after opening reloads nothing)
    // This second activation is the one that would normally reload, so it is the one that shows a
    // logged-out window asking for nothing.
    w->Event_Activate();
    EXPECT_TRUE(h.api().calls.isEmpty()) << h.api().calls.join(" ").toStdString();
    EXPECT_TRUE(h.boxes->texts().isEmpty());
    EXPECT_EQ(h.engine().GetUserID(), "");
    EXPECT_EQ(h.engine().GetUserIdToken(), "");
    EXPECT_EQ(h.engine().GetUserRefreshToken(), "");
    EXPECT_TRUE(h.engine().SessionList()->empty());
    EXPECT_EQ(w->lstSessions()->count(), 0);
    EXPECT_EQ(w->lblLogin()->text(), "Not logged in.");
    EXPECT_FALSE(w->grpNew()->isEnabled());
    // The stored preferences are separate from the values the getters return, so both are checked.
    EXPECT_TRUE(h.engine().Prefs->Get("userRefreshToken", QString()).isEmpty());
    EXPECT_TRUE(h.engine().Prefs->Get("userID", QString()).isEmpty());
}

// shown is the text of the two pop-ups, sent the 24-hour time in the request, and name the suffix
// of the test's name, which googletest allows to hold only letters, digits and underscores.
struct HourCase {
    int hour;
    int minute;
    const char* shown;
    const char* sent;
    const char* name;
};

class HourAtOpen : public ::testing::TestWithParam<HourCase> {};

TEST_P(HourAtOpen, PreselectsTheCurrentHourAndBooksIt) {
    const auto [hour, minute, shown, sent, name] = GetParam();
    MainWindowHarness h(QDateTime(QDate(2026, 5, 4), QTime(hour, minute)));
    ui::vlQuorvane* w = h.open();
    // The minutes are dropped: 23:30 preselects 11:00 PM, the hour still running, and not the next
    // one.
    EXPECT_EQ(w->popTime()->currentText() + " " + w->popAMPM()->currentText(), shown);
    w->txtTask()->setText("  Plan the week  ");
    h.api().calls.clear();
    w->btnConfirmSession()->click();
    ASSERT_FALSE(h.api().calls.isEmpty());
    // The task goes out with its outer spaces, exactly as typed. Only the first call is compared,
    // because reloads follow a booking.
    EXPECT_EQ(h.api().calls.first(),
              QStringLiteral("ConfirmSession(2026-05-04,%1,  Plan the week  )").arg(sent));
}

// Hours 0 and 12 both show as 12 and differ only in AM and PM. A plain remainder by 12 would give
// 0 for both, which is why each has its own case.
INSTANTIATE_TEST_SUITE_P(MidnightNoonAndLate, HourAtOpen,
                         ::testing::Values(HourCase{0, 30, "12:00 AM", "00:00:00", "AfterMidnight"},
                                           HourCase{12, 15, "12:00 PM", "12:00:00", "AfterNoon"},
                                           HourCase{23, 30, "11:00 PM", "23:00:00", "LateEvening"},
                                           HourCase{9, 0, "9:00 AM", "09:00:00", "Morning"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Booking, RefusesMissingTaskAndWarnsWhenTheSlotHasEnded) {
    MainWindowHarness h(QDateTime(QDate(2026, 5, 4), QTime(14, 0)));
    ui::vlQuorvane* w = h.open();
    // Spaces alone count as no task, so the check must look at the trimmed text.
    w->txtTask()->setText("   ");
    h.api().calls.clear();
    w->btnConfirmSession()->click();
    EXPECT_EQ(h.boxes->texts(), QStringList{"Please enter what you'll be working on first!"});
    EXPECT_TRUE(h.api().calls.isEmpty());

    const QStringList ended{
        "Session has already ended!\n\nSelect a date and time in the future to schedule a session."};
    // 9 AM today at 14:00 has ended: nothing is booked, so no slot record
    // is left behind for a session the member's record drops at once.
    h.boxes->clear();
    w->txtTask()->setText("Old");
    // Index 0 of the hour pop-up is 1:00, so index 8 is 9:00; in the other pop-up 0 is AM and 1 is
    // PM. The slot runs from 9:00 to 10:00 and is over at 14:00.
    w->popTime()->setCurrentIndex(8);
    w->popAMPM()->setCurrentIndex(0);
    w->btnConfirmSession()->click();
    EXPECT_FALSE(h.api().calls.join(" ").contains("ConfirmSession")) << h.api().calls.join(" ").toStdString();
    EXPECT_EQ(h.boxes->texts(), ended);

    // At 13:40 the hour that began 40 minutes ago is still running: booked.
    h.boxes->clear();
    // The clock goes back while the window stays open, so the window has to read the time at the
    // click and not keep the one from opening.
    h.clock.set(QDateTime(QDate(2026, 5, 4), QTime(13, 40)));
    w->popTime()->setCurrentIndex(0);
    w->popAMPM()->setCurrentIndex(1);
    w->btnConfirmSession()->click();
    // The calls were last cleared before the click without a task. That this one comes first also
    // proves that neither of the two refused clicks sent anything.
    EXPECT_EQ(h.api().calls.first(), "ConfirmSession(2026-05-04,13:00:00,Old)");
    EXPECT_TRUE(h.boxes->texts().isEmpty());

    // The reload after a booking still warns when it dropped a past session
    // and the row count stayed.
    h.api().calls.clear();
    // The next GetSessions passes this on as JustRemovedSession. The fake's list is empty before
    // and after, so the row count could not reveal the removal.
    h.api().removeOnNextLoad = true;
    w->btnConfirmSession()->click();
    EXPECT_EQ(h.api().calls.first(), "ConfirmSession(2026-05-04,13:00:00,Old)");
    EXPECT_EQ(h.boxes->texts(), ended);

    // A booking that lands in the list raises no message; the date picked
    // in the pop-up is the one sent.
    h.boxes->clear();
    h.api().calls.clear();
    // ConfirmSession in the fake only records and answers, so the test itself adds the session
    // that the reload should find.
    h.api().addSession("2026-05-05", "21:00:00", "New");
    w->popDate()->setCurrentIndex(1);
    // Index 8 with PM is 9 + 12 = 21, hence 21:00:00 in the request.
    w->popTime()->setCurrentIndex(8);
    w->popAMPM()->setCurrentIndex(1);
    w->btnConfirmSession()->click();
    EXPECT_TRUE(h.api().calls.contains("ConfirmSession(2026-05-05,21:00:00,Old)"));
    EXPECT_TRUE(h.boxes->texts().isEmpty());
    EXPECT_EQ(w->lstSessions()->count(), 1);
    // The public list is reloaded last and for the booked day, not for today.
    EXPECT_EQ(h.api().calls.last(), "GetPublicSessions(2026-05-05)");
}

TEST(Booking, PickingAPublicHourPresetsHourAndHalfOfDay) {
    MainWindowHarness h;
    // The hours where conversion goes wrong most easily: 0 becomes 12 AM, 12 becomes 12 PM, and 13
    // is the first that needs 12 taken off.
    h.api().publicHours = {{0, 1}, {12, 1}, {13, 1}};
    ui::vlQuorvane* w = h.open();
    ASSERT_EQ(w->lstPublicSessions()->count(), 3);
    const char* expected[] = {"12:00 AM", "12:00 PM", "1:00 PM"};
    for (int row = 0; row < 3; ++row) {
        w->lstPublicSessions()->setCurrentRow(row);
        EXPECT_EQ(w->popTime()->currentText() + " " + w->popAMPM()->currentText(), expected[row]);
    }
    // While the list is being rebuilt a selection presets nothing.
    w->popTime()->setCurrentIndex(2);
    w->Loading = true;
    w->lstPublicSessions()->setCurrentRow(0);
    EXPECT_EQ(w->popTime()->currentText(), "3:00");
    w->Loading = false;
}

TEST(Booking, ActivationResetsTheDateToToday) {
    MainWindowHarness h(QDateTime(QDate(2026, 5, 4), QTime(23, 59, 30)));
    ui::vlQuorvane* w = h.open();
    w->popDate()->setCurrentIndex(3);
    // 23:59:30 plus 60 seconds is 00:00:30 on 5 May, while the pop-up was filled on 4 May.
    h.clock.advanceSeconds(60);  // past midnight
    w->Event_Activate();         // (the activation right after opening reloads nothing)
    // Picked again so that the second activation has something to reset. The calls are cleared
    // afterwards, because changing the date can itself cause a reload.
    w->popDate()->setCurrentIndex(3);
    h.api().calls.clear();
    w->Event_Activate();
    EXPECT_EQ(w->popDate()->currentIndex(), 0);
    // Index 0 alone would not be enough: it stood for 4 May when the window opened, so the entries
    // must have been rebuilt too.
    EXPECT_EQ(w->popDate()->currentData().toDateTime().date(), QDate(2026, 5, 5));
    // The order matters: the date is reset first, so the public list is asked for the new day, and
    // the own list follows.
    EXPECT_EQ(h.api().calls, (QStringList{"GetPublicSessions(2026-05-05)", "GetSessions"}));
}

TEST(JoinAndLeave, MessagesAndRequests) {
    // One second before the slot begins, so the same session can be tried on both sides of its
    // start.
    MainWindowHarness h(QDateTime(QDate(2026, 5, 4), QTime(9, 59, 59)));
    h.api().addSession("2026-05-04", "10:00:00", "Taxes");
    ui::vlQuorvane* w = h.open();

    // The leave button is enabled only on this tab, and click() on a disabled button does nothing,
    // so without the switch its message would not come.
    w->tabSessions()->setCurrentIndex(1);
    w->btnJoinSession()->click();
    w->btnCancelSession()->click();
    EXPECT_EQ(h.boxes->texts(),
              (QStringList{"Select a session to join first!", "Select a session to leave first!"}));

    h.boxes->clear();
    selectOwnRow(w, 0);
    h.api().calls.clear();
    w->btnJoinSession()->click();
    EXPECT_EQ(h.boxes->texts(), QStringList{"You can't join a session that hasn't started yet!"});
    EXPECT_TRUE(h.api().calls.isEmpty());

    // Now exactly 10:00:00: the start itself already counts as started.
    h.clock.advanceSeconds(1);
    w->chkEnableBots()->setChecked(false);
    w->btnJoinSession()->click();
    EXPECT_EQ(h.api().calls, QStringList{"JoinSession(2026-05-04,10:00:00,2026-05-04T10:00:00,false)"});

    h.boxes->clear();
    h.api().calls.clear();
    // Answers are queued before the click, because the box opens and is answered inside it.
    h.boxes->queueAnswer(Answer::No);
    w->btnCancelSession()->click();
    EXPECT_EQ(
        h.boxes->texts().value(0),
        "Leave Session\n\nAre you sure you want to leave this session?\n\n2026-05-04 at 10:00:00: Taxes");
    EXPECT_TRUE(h.api().calls.isEmpty());
    EXPECT_EQ(w->lstSessions()->count(), 1);

    h.boxes->queueAnswer(Answer::Yes);
    selectOwnRow(w, 0);
    w->btnCancelSession()->click();
    // After a Yes the fake drops the session, and the reload that follows finds an empty list.
    // Only the own sessions are asked for again.
    EXPECT_EQ(h.api().calls,
              (QStringList{"LeaveSession(2026-05-04,10:00:00,2026-05-04T10:00:00)", "GetSessions"}));
    EXPECT_EQ(w->lstSessions()->count(), 0);
}

TEST(ReloadFailures, OneBoxPerActionAndNoReloadInsideAReload) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    // Set after open(), so the opening loads succeed and the first failure comes from the tab
    // switch below.
    h.api().sessionsFail = true;
    h.api().calls.clear();
    // A timer firing while the failure box is open reloads nothing more.
    h.boxes->whileNextBoxOpen([w] { w->RefreshSessions(); });
    w->tabSessions()->setCurrentIndex(1);
    EXPECT_EQ(h.api().calls, QStringList{"GetSessions"});
    EXPECT_EQ(h.boxes->texts().size(), 1);

    // A member action after it asks again, once.
    h.boxes->clear();
    h.api().calls.clear();
    h.api().publicFails = true;
    w->Event_Activate();  // (the activation right after opening reloads nothing)
    h.boxes->clear();
    h.api().calls.clear();
    w->Event_Activate();
    EXPECT_EQ(h.boxes->texts().size(), 1);
    // Both lists would fail now. The public one is asked first, and its failure keeps the own list
    // from being asked, so there is one box and not two.
    EXPECT_EQ(h.api().calls, QStringList{"GetPublicSessions(2026-05-04)"});
}

TEST(ReloadFailures, AFailedOwnListReloadEndsTheActionsReloads) {
    MainWindowHarness h(QDateTime(QDate(2026, 5, 4), QTime(14, 0)));
    ui::vlQuorvane* w = h.open();
    w->txtTask()->setText("Write");
    // The booking itself still succeeds; only the reload after it fails.
    h.api().sessionsFail = true;
    h.api().calls.clear();
    h.boxes->clear();
    w->btnConfirmSession()->click();
    // The booked-hours reload after the booking would only fail once more.
    EXPECT_EQ(h.api().calls, (QStringList{"ConfirmSession(2026-05-04,14:00:00,Write)", "GetSessions"}));
    EXPECT_EQ(h.boxes->texts(), QStringList{"Error loading sessions"});
}

TEST(ReloadFailures, AHeldBackOwnReloadStillEmptiesTheList) {
    MainWindowHarness h;
    h.api().addSession("2026-05-04", "15:00:00", "Late");
    ui::vlQuorvane* w = h.open();
    ASSERT_EQ(w->lstSessions()->count(), 1);
    h.api().publicFails = true;
    w->Event_Activate();  // (the activation right after opening reloads nothing)
    h.boxes->clear();
    h.api().calls.clear();
    // The date reset reloads the public list, which fails; the own list is
    // not asked for again in the same action, but its old rows go.
    w->Event_Activate();
    EXPECT_EQ(h.api().calls, QStringList{"GetPublicSessions(2026-05-04)"});
    EXPECT_EQ(h.boxes->texts().size(), 1);
    EXPECT_EQ(w->lstSessions()->count(), 0);
    // With the rows gone no session may remain selected, or Join and Leave could act on one that
    // is no longer shown.
    EXPECT_EQ(w->selectedSession(), nullptr);
}

TEST(Booking, AFailedBookingRefreshesThePublicListAlsoOffline) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    w->txtTask()->setText("Plan");
    h.api().confirmResult = false;
    // Set after open(), so in the first round the row counted below can only come from the refresh
    // that follows the refused booking.
    h.api().publicHours = {{11, 1}};
    for (const bool offline : {false, true}) {
        h.engine().SetSystemOffline(offline);
        h.api().calls.clear();
        h.boxes->clear();
        w->btnConfirmSession()->click();
        EXPECT_EQ(h.api().calls,
                  (QStringList{"ConfirmSession(2026-05-04,09:00:00,Plan)", "GetPublicSessions(2026-05-04)"}))
            << offline;
        EXPECT_EQ(w->lstPublicSessions()->count(), 1) << offline;
    }
    // Offline, a failing refresh adds no second box to the booking's own.
    h.api().publicFails = true;
    // The loop ends with the offline flag set, and this part relies on it. The fake asks for a box
    // at each public failure, so an empty list of texts means that the box was held back.
    h.boxes->clear();
    w->btnConfirmSession()->click();
    EXPECT_TRUE(h.boxes->texts().isEmpty()) << h.boxes->texts().join(" | ").toStdString();
    EXPECT_TRUE(h.api().calls.contains("GetPublicSessions(2026-05-04)"));
}

TEST(OfflineNotice, CoversTheWindowWhileOfflineAndRetryBringsItBack) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    QApplication::processEvents();
    h.engine().SetSystemOffline(true);
    // Called directly, so the test does not wait five seconds for the timer.
    w->tOfflineCheck_Action();
    EXPECT_TRUE(w->grpSystemOffline()->isVisible());
    // The notice leaves 10 at each side, 60 above and 15 below: 840 - 20 = 820 and 532 - 75 = 457.
    EXPECT_EQ(inWindow(w, w->grpSystemOffline()), QRect(10, 60, 820, 457));
    EXPECT_EQ(inWindow(w, w->btnOfflineRetry()).topLeft(), QPoint(380, 251));
    EXPECT_FALSE(w->grpNew()->isVisible());
    EXPECT_FALSE(w->grpList()->isVisible());
    EXPECT_FALSE(w->htmlTutorial()->isVisible());
    // The account controls stay in reach; the notice replaces only the booking, the lists and the
    // help page.
    EXPECT_TRUE(w->btnRegister()->isVisible());

    // Follows a resized window at the next tick.
    resizeContent(w, QSize(901, 601));
    w->tOfflineCheck_Action();
    EXPECT_EQ(inWindow(w, w->grpSystemOffline()), QRect(10, 60, 881, 526));
    // Odd sizes show the rounding: 61 more in width moves the button by 30 (380 to 410), and 69
    // more in height moves it by 34 (251 to 285).
    EXPECT_EQ(inWindow(w, w->btnOfflineRetry()).topLeft(), QPoint(410, 285));

    // Retry asks the service although the flag is set; the answer clears it.
    h.api().calls.clear();
    // The hook runs inside GetSessions, so the flag is already down when the click goes on. No
    // timer tick is called here: the retry itself must bring the controls back.
    h.api().onGetSessions = [&h] { h.engine().SetSystemOffline(false); };
    w->btnOfflineRetry()->click();
    EXPECT_EQ(h.api().calls, QStringList{"GetSessions"});
    EXPECT_FALSE(w->grpSystemOffline()->isVisible());
    EXPECT_TRUE(w->grpNew()->isVisible());
    EXPECT_TRUE(w->htmlTutorial()->isVisible());
}

TEST(OfflineNotice, OwnListIsNotAskedForWhileOffline) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    h.engine().SetSystemOffline(true);
    h.api().calls.clear();
    w->RefreshSessions();
    h.engine().SetSystemOffline(false);
    // The second reason to ask nothing: the service is online again, but there is no user ID to
    // ask for.
    h.engine().SetUserID("");
    w->RefreshSessions();
    EXPECT_TRUE(h.api().calls.isEmpty());
}

TEST(WindowPosition, RestoresPositionAndHelpPanelState) {
    MainWindowHarness h;
    // Must be stored before open(), which reads it. The final 1 asks for a hidden help panel.
    h.engine().SetWindowPos("main", 100, 120, 700, 500, 1);
    ui::vlQuorvane* w = h.open();
    QApplication::processEvents();
    // 480 is asked for; the window's minimum width of 485 wins.
    EXPECT_EQ(w->contentSize(), QSize(485, 500));
    EXPECT_TRUE(w->btnHelp()->isVisible());
    EXPECT_FALSE(w->btnHideHelp()->isVisible());
    EXPECT_FALSE(w->htmlTutorial()->isVisible());
    EXPECT_FALSE(w->btnVisitProductPage()->isVisible());
    EXPECT_EQ(w->pos(), QPoint(100, 120));
    // The record keeps the 480 that was asked for, not the 485 the window really has. The 700 from
    // before is gone, because that width does not apply with the panel hidden.
    EXPECT_EQ(storedWindowPos(h.engine()), "100,120,480,500,1");

    w->btnHelp()->click();
    QApplication::processEvents();
    EXPECT_EQ(w->contentSize().width(), 840);
    EXPECT_TRUE(w->htmlTutorial()->isVisible());
    // Showing the panel writes the record at once, with the full width and the flag back at 0.
    EXPECT_EQ(storedWindowPos(h.engine()), "100,120,840,500,0");
}

TEST(WindowPosition, BrokenOrLostRecordsNeverLoseTheWindow) {
    struct Case {
        const char* record;
        bool restored;
    };
    // Records marked false are ignored, and the window opens at its default 840 x 532. Those
    // marked true are used but corrected: the far-off position is brought back to the screen, and
    // a width of -4 ends at 480 or more.
    const Case cases[] = {{"abc,,,", false},
                          {"0,10,700,500,0", false},
                          {"5,6", false},
                          {"-90000,-90000,800,500,0", true},
                          {"50,60,-4,99999999,0", true}};
    for (const Case& c : cases) {
        MainWindowHarness h;
        // Written straight into the preferences, because SetWindowPos takes numbers and could not
        // store text such as "abc,,,".
        h.engine().Prefs->Set(QStringLiteral("mainWindowPos"), QString::fromLatin1(c.record));
        ui::vlQuorvane* w = h.open();
        QApplication::processEvents();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.intersects(w->frameGeometry())) << c.record;
        EXPECT_GE(w->contentSize().width(), 480) << c.record;
        if (!c.restored) {
            EXPECT_EQ(w->contentSize(), QSize(840, 532)) << c.record;
        }
        // The screen's height is the limit, except on screens lower than 592, where the default
        // height plus 60 applies.
        EXPECT_LE(w->height(), std::max(screen.height(), 532 + 60)) << c.record;
    }
}

TEST(HelpPanel, HideShowProductPageUpdateAndHiddenKeys) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    resizeContent(w, QSize(1000, 600));
    w->btnHideHelp()->click();
    QApplication::processEvents();
    EXPECT_EQ(w->contentSize().width(), 485);  // the window's minimum wins over 480
    EXPECT_TRUE(w->btnHelp()->isVisible());

    w->btnVisitProductPage_Action();
    ASSERT_EQ(h.windows->openedUrls.size(), 1);
    // Only the end is compared, since the site in front of it comes from the environment.
    EXPECT_TRUE(h.windows->openedUrls[0].endsWith("/software/timer.php"));
    w->btnCheckUpdates()->click();  // logs only

    // A press on the window's background readies the hidden field too.
    w->txtKeys()->setEnabled(false);
    QTest::mouseClick(w->content(), Qt::LeftButton, {}, QPoint(300, 5));
    EXPECT_TRUE(w->txtKeys()->isEnabled());

    // "~" typed after a click on the version line opens the log window.
    QTest::mouseClick(w->lblVersion(), Qt::LeftButton);
    EXPECT_TRUE(w->txtKeys()->isEnabled());
    w->txtKeys()->setFocus();
    QTest::keyClicks(w->txtKeys(), "a");
    EXPECT_EQ(w->txtKeys()->text(), "a");
    // The tilde is taken as a command: it clears the field, including the "a" typed before, and is
    // not kept as text.
    QTest::keyClicks(w->txtKeys(), "~");
    EXPECT_EQ(w->txtKeys()->text(), "");
    EXPECT_EQ(h.windows->calls, QStringList{"ShowLogWindow"});
}

TEST(HelpPanel, LinksToOtherSitesGoToTheDesktopsBrowser) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    // The signal is sent by hand because no page with links is ever loaded here.
    emit w->htmlTutorial()->anchorClicked(QUrl("https://elsewhere.test/about"));
    EXPECT_EQ(h.windows->openedUrls, QStringList{"https://elsewhere.test/about"});
    // A page of the maker's site stays in the panel.
    const QUrl sitePage = w->htmlTutorial()->pageUrl().resolved(QUrl("/software/timer.php"));
    EXPECT_TRUE(w->htmlTutorial()->onSite(sitePage));
    emit w->htmlTutorial()->anchorClicked(sitePage);
    // The address changes as soon as the link is followed; it does not wait for the page to
    // arrive.
    EXPECT_EQ(w->htmlTutorial()->pageUrl(), sitePage);
    EXPECT_EQ(h.windows->openedUrls.size(), 1);
}

TEST(HelpPanel, ViewerLoadsNothingButThePage) {
    ui::HelpBrowser browser;
    // An invalid value is how loadResource reports that it has nothing, for remote images as well
    // as for local files.
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::ImageResource, QUrl("https://evil.test/x.png")).isValid());
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::StyleSheetResource, QUrl("file:///etc/passwd")).isValid());
    browser.LoadURL(QUrl("http://www.example.test/content/quorvane/sidebar.php"));  // refused: plain http
    browser.Refresh();  // what the load's timer runs; a fetch would start here
    EXPECT_FALSE(browser.fetching());
    EXPECT_EQ(browser.pagesShown(), 0);
}

TEST(ReloadFailures, ComingBackFromOurOwnBoxDoesNotReload) {
    MainWindowHarness h;
    ui::vlQuorvane* w = h.open();
    w->Event_Activate();  // (the activation right after opening reloads nothing)
    h.api().calls.clear();

    // The window loses the focus to one of our modal boxes and gets it back
    // when the box closes: no reload, or a failing service would bring box
    // after box.
    QMessageBox box(QMessageBox::Information, "Quorvane", "Error loading sessions");
    box.setWindowModality(Qt::ApplicationModal);
    // show() returns at once, where exec() would wait for an answer and the events below would
    // never be sent.
    box.show();
    QEvent deactivate(QEvent::WindowDeactivate);
    // The box is still open at this moment and already hidden when the window is activated. The
    // window must therefore note the reason when it loses the focus; on return it would be too
    // late.
    QApplication::sendEvent(w, &deactivate);
    box.hide();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w, &activate);
    EXPECT_TRUE(h.api().calls.isEmpty());

    // Coming back from anywhere else reloads.
    QApplication::sendEvent(w, &deactivate);
    QApplication::sendEvent(w, &activate);
    EXPECT_EQ(h.api().calls, (QStringList{"GetPublicSessions(2026-05-04)", "GetSessions"}));
}

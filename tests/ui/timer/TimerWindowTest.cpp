/*
 * Drives the timer window through an application fixture whose clock, service, sound, message
 * boxes and preferences the tests control or inspect. Many tests open the window with its two
 * timers stopped, hand it a session, set the clock and call the timer handlers directly, then read
 * the display, the member list, the intervals and the log. SetSession has to come first, since
 * without a session a tick counts nothing and a reload reads nothing. The window is a single
 * shared instance, so a test that needs a second one deletes the first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "EventWait.h"
#include "MemberSamples.h"
#include "WindowFixture.h"
#include "WindowWait.h"
#include "cloud/RizovSession.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/MainMenuBar.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"
#include "ui/timer/EndSound.h"
#include "ui/timer/vlLog.h"
#include "ui/timer/vlTimer.h"
#include "ui/timer/vlTimerControl.h"

namespace {

using timer_test::member;

using timer_test::AppFixture;
using timer_test::localTime;

const QString kDate = "2026-05-04";
const QString kTime = "10:00:00";

// DateTime is the value the tick counts from, while Date, Time and ID are the texts the slot is
// known by; all come from the same two strings, so they agree.
std::shared_ptr<cloud::RizovSession> makeSession(const QString& date = kDate, const QString& time = kTime) {
    auto session = std::make_shared<cloud::RizovSession>();
    session->Date = date;
    session->Time = time;
    session->DateTime = localTime(date, time);
    session->ID = date + "T" + time;
    return session;
}

// An empty cell still gets its separator, so a row without a message ends in " | ", as in the
// expected texts below.
QStringList rowTexts(const QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(" | ");
    }
    return rows;
}

class TimerWindow : public ::testing::Test {
protected:
    // The clock starts 30 seconds before the default slot, so a test has to move it to see any
    // time counted.
    TimerWindow() : app(localTime(kDate, "09:59:30"), false) {}

    ui::vlTimer* open() {
        // instance() hands back the open window if there is one, so a test that wants a new window
        // must delete the old one first.
        ui::vlTimer* window = ui::vlTimer::instance();
        // The tests drive the timers' handlers themselves.
        window->tTimer()->stop();
        window->tMemberDetails()->stop();
        return window;
    }
    QString display(ui::vlTimer* window) const { return window->vlTimerControl1()->lblTimer()->text(); }

    AppFixture app;
};

TEST_F(TimerWindow, OpensWithItsDesign) {
    // Uses instance() and not open(), because open() stops the two timers whose running state and
    // first intervals are checked here.
    ui::vlTimer* w = ui::vlTimer::instance();
    EXPECT_EQ(w->windowTitle(), "Active Session Timer");
    EXPECT_EQ(w->contentSize(), QSize(600, 387));
    EXPECT_EQ(w->content()->minimumSize(), QSize(300, 140));
    EXPECT_EQ(w->lstMembersHere()->objectName(), "lstMembersHere");
    EXPECT_EQ(w->lstMembersHere()->headerItem()->text(0), "Member");
    EXPECT_EQ(w->lstMembersHere()->headerItem()->text(3), "Message");
    EXPECT_EQ(w->Label1()->text(), "Send a message to the other members:");
    // The display sits above the members, which sit above the buttons.
    EXPECT_LT(w->vlTimerControl1()->geometry().bottom(), w->lblMembersHere()->geometry().top());
    EXPECT_LT(w->lstMembersHere()->geometry().bottom(), w->btnMessages(1)->geometry().top());
    EXPECT_EQ(display(w), "00:00");
    EXPECT_EQ(w->vlTimerControl1()->lblTimer()->font().family(), "Courier");
    EXPECT_EQ(w->vlTimerControl1()->lblTimer()->font().pointSize(), 80);
    EXPECT_TRUE(w->btnOnTop()->toolTip().isEmpty());  // the design tag never shows
    EXPECT_TRUE(w->tTimer()->isActive());
    EXPECT_EQ(w->tTimer()->interval(), 1000);
    EXPECT_TRUE(w->tMemberDetails()->isActive());
    EXPECT_EQ(w->tMemberDetails()->interval(), 10000);

    const char* const captions[] = {
        "Bio break, brb", "Water/coffee break, brb",  "Back",     "Let's rock!", "Woo!", "Great session!",
        "Thank you!",     "I'll do better next time", "Awesome!",
    };
    for (int index = 1; index <= 9; ++index) {
        QPushButton* button = w->btnMessages(index);
        ASSERT_NE(button, nullptr);
        // The nine buttons share one object name, so the index from 1 to 9 is what tells them
        // apart.
        EXPECT_EQ(button->objectName(), "btnMessages");
        EXPECT_EQ(button->text(), QString::fromUtf8(captions[index - 1]));
    }
    // Two rows, five buttons then four, each row read left to right.
    for (int index = 2; index <= 9; ++index) {
        const QRect previous = w->btnMessages(index - 1)->geometry();
        const QRect button = w->btnMessages(index)->geometry();
        // Button 6 starts the lower row, so it is compared by height; the others must share the
        // top of the button before them and lie to its right.
        if (index == 6) {
            EXPECT_GT(button.top(), previous.bottom());
        } else {
            EXPECT_EQ(button.top(), previous.top()) << index;
            EXPECT_GT(button.left(), previous.right()) << index;
        }
    }
    EXPECT_EQ(w->btnMessages(0), nullptr);
    EXPECT_EQ(w->btnMessages(10), nullptr);
    EXPECT_EQ(ui::vlTimer::instance(), w);  // one window at a time
}

TEST_F(TimerWindow, CarriesTheMenuBarWhoseItemsWorkWithTheTimerInFront) {
    ui::vlTimer* w = open();
    QStringList menus;
    for (QAction* action : w->menuBar()->actions()) menus << action->objectName();
    EXPECT_EQ(menus, (QStringList{"FileMenu", "EditMenu"}));
    // The menu bar sits above the content: the controls keep their places.
    EXPECT_EQ(w->content()->geometry().top(), w->menuBar()->geometry().bottom() + 1);

    w->activateWindow();
    // Qt matches a window shortcut against the active window, so the key press has to wait for the
    // activation.
    ASSERT_TRUE(testing_support::waitForWindowActive(*w));
    int showLog = 0;
    // The menu action belongs to a shared menu bar and the lambda refers to the local counter, so
    // the connection is cut before the test ends.
    const auto counting = QObject::connect(core::MainMenuBar::instance()->item("mShowLog"),
                                           &QAction::triggered, [&] { ++showLog; });
    QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(showLog, 1);
    QObject::disconnect(counting);

    // Exit (Ctrl+Q) is in the same File menu of this window's bar.
    QAction* fileMenu = w->menuBar()->actions().value(0);
    ASSERT_NE(fileMenu, nullptr);
    ASSERT_NE(fileMenu->menu(), nullptr);
    QAction* quit = core::MainMenuBar::instance()->item("FileQuit");
    EXPECT_TRUE(fileMenu->menu()->actions().contains(quit));
    EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
}

TEST_F(TimerWindow, ThePinLeavesTheTimeClear) {
    ui::vlTimer* w = open();
    QLabel* time = w->vlTimerControl1()->lblTimer();
    for (const QString& text : {QStringLiteral("00:00"), QStringLiteral("48:08"), QStringLiteral("Done!")}) {
        time->setText(text);
        QImage image(time->size(), QImage::Format_ARGB32);
        // The image starts transparent and the label is rendered without its background, so a
        // pixel with some alpha comes from what the label draws.
        image.fill(Qt::transparent);
        time->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Where the pin lies, in the label's own coordinates.
        const QRect pin(time->mapFrom(w->content(), w->btnOnTop()->geometry().topLeft()),
                        w->btnOnTop()->size());
        // Counts dark pixels, with a grey value under 128, where the pin overlaps the label; the
        // loop limits are clipped because pixel() needs coordinates inside the image.
        int ink = 0;
        for (int y = std::max(0, pin.top()); y <= std::min(image.height() - 1, pin.bottom()); ++y)
            for (int x = std::max(0, pin.left()); x <= std::min(image.width() - 1, pin.right()); ++x)
                if (qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 128) ++ink;
        EXPECT_EQ(ink, 0) << text.toStdString();
        // And the text does start: some ink lies just right of the pin.
        int inkRight = 0;
        // Looks at up to 79 columns past the pin. Without this check an empty or misplaced text
        // would pass the one above.
        for (int y = 0; y < image.height(); ++y)
            for (int x = pin.right() + 1; x < std::min(image.width(), pin.right() + 80); ++x)
                if (qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 128) ++inkRight;
        EXPECT_GT(inkRight, 0) << text.toStdString();
    }
}

TEST_F(TimerWindow, SignedOutItReadsNothing) {
    app.api->details = std::make_shared<cloud::RizovSessionDetails>();
    app.api->details->MembersHere.resize(1);
    ui::vlTimer* w = open();
    w->SetSession(makeSession(), false);
    // SetSession has already read the details, so the count is taken here and must not grow after
    // the sign-out.
    const int reads = app.api->detailReads;
    ASSERT_GE(reads, 1);
    // With an empty token the reload returns without a read and without a box, although the
    // session is still set.
    app.engine().SetUserIdToken("");
    w->tMemberDetails_Action(w->tMemberDetails());
    EXPECT_EQ(app.api->detailReads, reads);
    EXPECT_TRUE(app.boxes->texts().isEmpty());
    w->close();
    EXPECT_FALSE(w->tMemberDetails()->isActive());
    EXPECT_FALSE(w->tTimer()->isActive());
}

TEST_F(TimerWindow, ShrinkingHidesEverythingBelowTheDisplay) {
    ui::vlTimer* w = open();
    const QRect firstOfLowerRow = w->btnMessages(6)->geometry();
    auto shownCount = [w] {
        int shown = 0;
        for (int index = 1; index <= 9; ++index) shown += w->btnMessages(index)->isHidden() ? 0 : 1;
        return shown;
    };
    w->setContentSize(QSize(300, 140));
    EXPECT_TRUE(w->Label1()->isHidden());
    EXPECT_TRUE(w->lblMembersHere()->isHidden());
    EXPECT_EQ(shownCount(), 0);
    EXPECT_EQ(w->lstMembersHere()->height(), 0);
    EXPECT_FALSE(w->vlTimerControl1()->isHidden());
    EXPECT_FALSE(w->btnOnTop()->isHidden());
    EXPECT_EQ(w->vlTimerControl1()->width(), 260);

    // Just enough height for the lower row of buttons only.
    w->setContentSize(QSize(600, 387 - (349 - 125)));
    // 387 - (349 - 125) is 163, and at that height the upper five buttons stay hidden, which
    // leaves 4.
    EXPECT_EQ(shownCount(), 4);
    EXPECT_TRUE(w->Label1()->isHidden());

    w->setContentSize(QSize(600, 387));
    EXPECT_EQ(shownCount(), 9);
    EXPECT_FALSE(w->Label1()->isHidden());
    EXPECT_FALSE(w->lblMembersHere()->isHidden());
    // Growing back must give the first positions again, with no drift left by the trip through the
    // small sizes.
    EXPECT_EQ(w->btnMessages(6)->geometry(), firstOfLowerRow);
}

TEST_F(TimerWindow, MovesAndResizesAreStored) {
    ui::vlTimer* w = open();
    w->move(130, 140);
    // The expected text uses the position the window reports, since the platform may not place it
    // exactly at 130, 140. Content width and height follow the position.
    EXPECT_TRUE(app.prefsText().contains(QString("timerWindowPos\t%1,%2,600,387,0").arg(w->x()).arg(w->y())))
        << app.prefsText().toStdString();
    w->setContentSize(QSize(640, 420));
    EXPECT_TRUE(app.prefsText().contains(QString("timerWindowPos\t%1,%2,640,420,0").arg(w->x()).arg(w->y())));
}

TEST_F(TimerWindow, StoredGeometryIsAppliedOnlyWithoutZeros) {
    // One zero rejects the whole record: in the second case x alone is zero, yet the stored 640 by
    // 400 is dropped too and the design size of 600 by 387 stands.
    const struct {
        QList<qint64> stored;
        QSize size;
    } cases[] = {
        {{100, 120, 640, 400}, {640, 400}},
        {{0, 120, 640, 400}, {600, 387}},
        {{100, 120, 640, 0}, {600, 387}},
    };
    for (const auto& c : cases) {
        app.engine().SetWindowPos("timer", c.stored[0], c.stored[1], c.stored[2], c.stored[3], 7);
        ui::vlTimer* w = open();
        EXPECT_EQ(w->contentSize(), c.size) << c.stored[0] << "," << c.stored[3];
        if (c.size == QSize(640, 400)) {
            EXPECT_EQ(w->pos(), QPoint(100, 120));
        }
        // The next case needs a window that opens after its own values are stored, and instance()
        // would return this one.
        delete w;
    }
}

TEST_F(TimerWindow, PinIsStoredAndComesBackPressed) {
    app.engine().SetTimerWindowOnTop(false);
    ui::vlTimer* w = open();
    EXPECT_FALSE(w->btnOnTop()->isChecked());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    w->btnOnTop()->click();
    EXPECT_TRUE(app.engine().GetTimerWindowOnTop());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(app.prefsText().contains("timerWindowOnTop")) << app.prefsText().toStdString();
    w->close();
    // close() alone may leave the object alive; deleting what find() returns, which may be null,
    // makes the next open() build a new window from the stored setting.
    delete ui::vlTimer::find();

    w = open();
    EXPECT_TRUE(w->btnOnTop()->isChecked());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
}

// The update button's "Latest Version Installed" box opens while the pinned
// timer stays on top: the box must show above it, not wait unseen below it.
TEST_F(TimerWindow, AnUpdateCheckBoxShowsAboveThePinnedTimer) {
    app.engine().SetTimerWindowOnTop(true);
    ui::vlTimer* w = open();
    ASSERT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // Swaps in another responder so that a real box opens, and keeps the old one, which has to
    // come back before the test ends because the setting is shared.
    const auto previous = platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    QString text;
    bool onTop = false;
    auto* poll = new QTimer;
    // The box blocks inside Checker_ExecuteAsyncComplete until it is closed, so it has to be
    // inspected from its own event loop. The timer looks every 10 ms, returns at once while there
    // is no box, then reads text and flag before accept() closes it.
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        text = box->text();
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box->accept();
        poll->deleteLater();
    });
    poll->start(10);
    app.engine().StartupUpdateCheck = false;  // a press of the update button, after the start-up check
    app.engine().Checker_ExecuteAsyncComplete(0);
    platform::Dialogs::setResponder(previous);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Latest Version Installed"))) << text.toStdString();
    EXPECT_TRUE(onTop);
}

TEST_F(TimerWindow, WithoutSessionNothingCountsAndButtonsSendNothing) {
    ui::vlTimer* w = open();
    // 09:59:30 plus 600 s is 10:09:30, inside the default slot, yet the display stays at zero
    // because no session was set.
    app.clock.advanceSeconds(600);
    w->tTimer_Action();
    EXPECT_EQ(display(w), "00:00");
    w->tMemberDetails_Action(w->tMemberDetails());
    EXPECT_EQ(w->tMemberDetails()->interval(), 20000);  // the back-off still grows
    EXPECT_EQ(app.api->detailReads, 0);
    w->btnMessages(5)->click();
    w->btnMessages_Action(nullptr);
    EXPECT_TRUE(app.api->sent.empty());
    EXPECT_EQ(w->lstMembersHere()->topLevelItemCount(), 0);
}

TEST_F(TimerWindow, SetSessionRecordsTheReminderAndLoadsMembers) {
    app.api->details = std::make_shared<cloud::RizovSessionDetails>();
    app.api->details->MembersHere = {member("Ana", 1, "Thesis", 3), member("Ben", 0, "Reading", 0)};
    ui::vlTimer* w = open();
    auto session = makeSession();
    // The second argument ends up in BotsEnabled. With two members present it adds no bot row.
    w->SetSession(session, true);
    EXPECT_EQ(w->ActiveSession, session);
    EXPECT_EQ(w->EndDateTime, localTime(kDate, "10:50:00"));
    EXPECT_TRUE(w->BotsEnabled);
    EXPECT_FALSE(w->PlayedSound);
    EXPECT_EQ(app.engine().GetNotifiedSession(kDate, kTime), 2);
    EXPECT_EQ(app.api->detailReads, 1);
    EXPECT_EQ(rowTexts(w->lstMembersHere()),
              (QStringList{"Ana | Joined | Thesis | Back", "Ben | Not Joined | Reading | "}));
    EXPECT_EQ(display(w), "00:00");  // until the next tick
}

TEST_F(TimerWindow, AFailedReloadEmptiesTheListAndTimersInsideItsBoxDoNotPileUp) {
    app.api->details = std::make_shared<cloud::RizovSessionDetails>();
    app.api->details->MembersHere = {member("Ana", 1, "Thesis", 0)};
    ui::vlTimer* w = open();
    w->SetSession(makeSession(), false);
    ASSERT_EQ(w->lstMembersHere()->topLevelItemCount(), 1);

    app.api->failWithBox = true;
    app.boxes->whileNextBoxOpen([&] {
        // The event loop of the box delivers the timers again.
        w->tMemberDetails_Action(w->tMemberDetails());
        w->tTimer_Action();
    });
    w->tMemberDetails_Action(w->tMemberDetails());
    EXPECT_EQ(app.boxes->texts(), QStringList{"Error getting session details"});
    // One read comes from SetSession and one from the outer reload; the reload nested in the box
    // must return without a third. It still lengthens the period, from 10000 through 20000 to
    // 30000.
    EXPECT_EQ(app.api->detailReads, 2);
    EXPECT_EQ(w->SessionDetails, nullptr);
    EXPECT_EQ(w->lstMembersHere()->topLevelItemCount(), 0);
    EXPECT_EQ(w->tMemberDetails()->interval(), 30000);  // both reloads still back off

    // The member closes the window while the box is open.
    app.boxes->whileNextBoxOpen([&] { delete w; });
    // The handler comes back from the box to a window that no longer exists, so it must not touch
    // its members afterwards. From here w dangles, and the test asks find() instead.
    w->tMemberDetails_Action(w->tMemberDetails());
    EXPECT_EQ(ui::vlTimer::find(), nullptr);
}

TEST_F(TimerWindow, MessageShowsInTheOwnRowOnlyWhenSent) {
    app.engine().SetUsername("ana");
    app.api->details = std::make_shared<cloud::RizovSessionDetails>();
    app.api->details->MembersHere = {member("Ana", 1, "Thesis", 0), member("Ben", 1, "Reading", 1)};
    ui::vlTimer* w = open();
    w->SetSession(makeSession(), false);

    app.api->sendSucceeds = false;
    // The send is tried, so 4 is recorded, but its failure leaves the row without a message.
    w->btnMessages(4)->click();
    EXPECT_EQ(app.api->sent, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(rowTexts(w->lstMembersHere())[0], "Ana | Joined | Thesis | ");

    app.api->sendSucceeds = true;
    w->btnMessages(5)->click();
    EXPECT_EQ(rowTexts(w->lstMembersHere()),
              (QStringList{"Ana | Joined | Thesis | Woo!", "Ben | Joined | Reading | Bio break, brb"}));

    // A button that is none of the nine sends nothing.
    QPushButton stray;
    w->btnMessages_Action(&stray);
    EXPECT_EQ(app.api->sent.size(), 2u);
}

TEST_F(TimerWindow, EndSoundThatFailsIsLoggedOnceInPlainWordsAndNotRetried) {
    app.sound->succeeds = false;
    ui::vlTimer* w = open();
    w->SetSession(makeSession(), false);
    app.clock.set(localTime(kDate, "10:50:01"));
    // The first tick ends the session and tries the sound; the failure still sets PlayedSound, so
    // the other two do not try again and plays stays at 1.
    for (int tick = 0; tick < 3; ++tick) w->tTimer_Action();
    EXPECT_EQ(display(w), "Done!");
    EXPECT_TRUE(w->PlayedSound);
    EXPECT_EQ(w->tTimer()->interval(), 10000);
    EXPECT_EQ(app.sound->plays, 1);
    EXPECT_EQ(app.countLogged("The end sound could not be played: the sound file could not be read"), 1);
    // A failure reported later by the player is not logged again.
    ASSERT_NE(app.lastSound, nullptr);
    app.lastSound->failLater("no audio device");
    EXPECT_EQ(app.logMessages().filter("end sound").size(), 1);
    // The sound is no error of the tick.
    EXPECT_EQ(app.countLogged("NilObjectException in tTimer.Action"), 0);
    EXPECT_TRUE(app.boxes->texts().isEmpty());
}

TEST_F(TimerWindow, PlaybackFailureReportedLaterIsLoggedOnce) {
    ui::vlTimer* w = open();
    w->SetSession(makeSession(), false);
    app.clock.set(localTime(kDate, "10:51:00"));
    w->tTimer_Action();
    ASSERT_NE(app.lastSound, nullptr);
    app.lastSound->failLater("decoder missing");
    app.lastSound->failLater("decoder missing");
    EXPECT_EQ(app.countLogged("The end sound could not be played: decoder missing"), 1);
    EXPECT_EQ(app.countLogged("NilObjectException in tTimer.Action"), 0);
}

TEST_F(TimerWindow, AnEndSoundThatThrowsEndsTheSessionAllTheSame) {
    app.sound->throws = true;
    ui::vlTimer* w = open();
    w->SetSession(makeSession(), false);
    app.clock.set(localTime(kDate, "10:50:01"));
    // The exception stays inside the tick: its text goes to the log, and the session is marked as
    // ended with the sound counted as played.
    EXPECT_NO_THROW(w->tTimer_Action());
    EXPECT_EQ(display(w), "Done!");
    EXPECT_TRUE(w->PlayedSound);
    EXPECT_EQ(app.countLogged("The end sound could not be played: audio back end gone"), 1);
}

TEST_F(TimerWindow, SessionWithoutStartLogsOneLinePerTick) {
    ui::vlTimer* w = open();
    auto session = makeSession();
    // An invalid start makes evaluateTick answer Failed. Each tick logs that again, and the
    // interval stays at 1000 because no end is reached.
    session->DateTime = QDateTime();
    w->SetSession(session, false);
    for (int tick = 0; tick < 3; ++tick) w->tTimer_Action();
    EXPECT_EQ(app.countLogged("NilObjectException in tTimer.Action"), 3);
    EXPECT_TRUE(app.boxes->texts().isEmpty());
    EXPECT_EQ(w->tTimer()->interval(), 1000);
}

TEST_F(TimerWindow, NewSessionCountsEverySecondAgain) {
    ui::vlTimer* w = open();
    w->SetSession(makeSession(), false);
    app.clock.set(localTime(kDate, "10:50:01"));
    w->tTimer_Action();
    for (int reload = 0; reload < 2; ++reload) w->tMemberDetails_Action(w->tMemberDetails());
    ASSERT_EQ(w->tTimer()->interval(), 10000);

    // A new session has to undo what the end set: the played mark and the 10-second tick. The
    // reload period starts again at 10000 as well.
    w->SetSession(makeSession(kDate, "11:00:00"), false);
    EXPECT_FALSE(w->PlayedSound);
    EXPECT_EQ(w->tTimer()->interval(), 1000);
    EXPECT_EQ(w->tMemberDetails()->interval(), 10000);
    // Seven seconds after the new start. Counted from the old one it would be 3607 s, past the
    // end, and show Done!.
    app.clock.set(localTime(kDate, "11:00:07"));
    w->tTimer_Action();
    EXPECT_EQ(display(w), "00:07");
}

}  // namespace

namespace {

// The program's own sound, with no "complete.mp3" beside this test binary.
TEST(EndSound, MissingSoundFileCannotPlayAndEndsTheSessionCleanly) {
    AppFixture app(localTime(kDate, "10:49:59"), false);
    // An empty factory makes the window use its own sound. This has to follow the fixture, which
    // otherwise supplies the sound that the other tests steer.
    ui::vlTimer::setEndSoundFactory({});
    ui::MediaEndSound sound;
    EXPECT_FALSE(sound.play());

    ui::vlTimer* w = ui::vlTimer::instance();
    w->tTimer()->stop();
    w->tMemberDetails()->stop();
    w->SetSession(makeSession(), false);
    app.clock.set(localTime(kDate, "10:50:01"));
    w->tTimer_Action();
    app.clock.advanceSeconds(10);
    w->tTimer_Action();
    EXPECT_EQ(w->vlTimerControl1()->lblTimer()->text(), "Done!");
    EXPECT_TRUE(w->PlayedSound);
    EXPECT_EQ(
        app.countLogged("The end sound could not be played: the sound file \"complete.mp3\" is missing"), 1);
}

}  // namespace

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include "WindowFixture.h"
#include "cloud/FakeCloudHost.h"
#include "cloud/Quorvane_API.h"
#include "cloud/RizovSession.h"
#include "core/Quorvane_Engine.h"
#include "ui/timer/vlTimer.h"
#include "ui/timer/vlTimerControl.h"

namespace {

using timer_test::AppFixture;
using timer_test::localTime;

const QString kDate = "2026-05-04";
const QString kTime = "10:00:00";

QStringList rowTexts(const QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(" | ");
    }
    return rows;
}

// The member joins a booked slot against the stand-in and sits through the
// whole session in the timer window.
TEST(TimerSession, AWholeSessionAgainstTheService) {
    AppFixture app(localTime(kDate, "09:59:10"), true);
    ASSERT_TRUE(app.ready()) << app.failure().toStdString();
    core::Quorvane_Engine& engine = app.engine();
    ASSERT_TRUE(engine.BotDetails) << "bot details should load at start";

    ASSERT_TRUE(engine.API->ConfirmSession(kDate, kTime, "Write the tests"));
    engine.API->GetSessions();
    ASSERT_TRUE(engine.API->JoinSession(kDate, kTime, kDate + "T" + kTime, true));

    ui::vlTimer* w = ui::vlTimer::find();
    ASSERT_NE(w, nullptr) << "joining opens the timer window";
    w->tTimer()->stop();
    w->tMemberDetails()->stop();
    ASSERT_TRUE(w->ActiveSession);
    EXPECT_EQ(w->ActiveSession->Date, kDate);
    EXPECT_EQ(engine.GetNotifiedSession(kDate, kTime), 2);
    QLabel* display = w->vlTimerControl1()->lblTimer();

    // Alone in the slot: the member's row and the bot companion.
    QStringList rows = rowTexts(w->lstMembersHere());
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString();
    EXPECT_EQ(rows[0], "Guest User | Joined | Write the tests | ");
    const QRegularExpression botRow(
        R"(^Rizov Bot #(\d{1,3}) \| Joined \| Beep boop! Processing! \| (Let's rock!|Woo!)$)");
    const auto botMatch = botRow.match(rows[1]);
    ASSERT_TRUE(botMatch.hasMatch()) << rows[1].toStdString();
    const QString botName = rows[1].section(" | ", 0, 0);
    const QString botRunningMessage = botMatch.captured(2);

    // Before the start the display holds; then it counts mm:ss.
    w->tTimer_Action();
    EXPECT_EQ(display->text(), "00:00");
    app.clock.set(localTime(kDate, "10:09:05"));
    w->tTimer_Action();
    EXPECT_EQ(display->text(), "09:05");

    // A message goes to the service and shows after the next reload (the
    // guest has no user name to match its own row by).
    w->btnMessages(5)->click();
    std::vector<int> periods;
    for (int reload = 0; reload < 6; ++reload) {
        w->tMemberDetails_Action(w->tMemberDetails());
        periods.push_back(w->tMemberDetails()->interval());
    }
    EXPECT_EQ(periods, (std::vector<int>{20000, 30000, 40000, 50000, 60000, 60000}));
    rows = rowTexts(w->lstMembersHere());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], "Guest User | Joined | Write the tests | Woo!");
    EXPECT_EQ(rows[1].section(" | ", 0, 0), botName);

    // Company arrives: the bot leaves; when the member is alone again it returns unchanged.
    cloud_test::FakeCloudHost ana;
    cloud::Quorvane_API anaClient(ana);
    ASSERT_TRUE(anaClient.RegisterNewUser("", "", ""));
    ana.userName = "Ana";
    ASSERT_TRUE(anaClient.ConfirmSession(kDate, kTime, "Thesis"));
    w->tMemberDetails_Action(w->tMemberDetails());
    rows = rowTexts(w->lstMembersHere());
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString();
    EXPECT_FALSE(rows.join('\n').contains("Rizov Bot"));
    EXPECT_TRUE(rows.contains("Ana | Not Joined | Thesis | "));
    ASSERT_TRUE(anaClient.LeaveSession(kDate, kTime, kDate + "T" + kTime));
    w->tMemberDetails_Action(w->tMemberDetails());
    rows = rowTexts(w->lstMembersHere());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].startsWith(botName + " | Joined | Beep boop! Processing! | " + botRunningMessage));

    // The end instant still counts; the next second is done, with one sound.
    app.clock.set(localTime(kDate, "10:50:00"));
    w->tTimer_Action();
    EXPECT_EQ(display->text(), "50:00");
    EXPECT_EQ(app.sound->plays, 0);
    app.clock.set(localTime(kDate, "10:50:01"));
    w->tTimer_Action();
    EXPECT_EQ(display->text(), "Done!");
    EXPECT_TRUE(w->PlayedSound);
    EXPECT_EQ(w->tTimer()->interval(), 10000);
    for (int tick = 0; tick < 3; ++tick) {
        app.clock.advanceSeconds(10);
        w->tTimer_Action();
    }
    EXPECT_EQ(display->text(), "Done!");
    EXPECT_EQ(app.sound->plays, 1);

    // After the end the bot says goodbye, and the reload period stays put.
    w->tMemberDetails_Action(w->tMemberDetails());
    EXPECT_EQ(w->tMemberDetails()->interval(), 60000);
    rows = rowTexts(w->lstMembersHere());
    ASSERT_EQ(rows.size(), 2);
    const QString endMessage = rows[1].section(" | ", 3, 3);
    EXPECT_TRUE(endMessage == "Great session!" || endMessage == "Thank you!") << endMessage.toStdString();
    w->tMemberDetails_Action(w->tMemberDetails());
    EXPECT_EQ(rowTexts(w->lstMembersHere())[1].section(" | ", 3, 3), endMessage);
    EXPECT_TRUE(app.boxes->texts().isEmpty()) << app.boxes->texts().join('\n').toStdString();
}

// A slot that is not in the member's list still opens the window, which never counts.
TEST(TimerSession, JoinWithoutAListedSessionOpensAnIdleWindow) {
    AppFixture app(localTime(kDate, "09:59:10"), true);
    ASSERT_TRUE(app.ready()) << app.failure().toStdString();
    core::Quorvane_Engine& engine = app.engine();
    ASSERT_TRUE(engine.API->ConfirmSession(kDate, kTime, "Write the tests"));
    engine.SetSessionList(std::make_shared<cloud::SessionArray>());
    ASSERT_TRUE(engine.API->JoinSession(kDate, kTime, kDate + "T" + kTime, true));

    ui::vlTimer* w = ui::vlTimer::find();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ActiveSession);
    app.clock.set(localTime(kDate, "10:05:00"));
    w->tTimer_Action();
    EXPECT_EQ(w->vlTimerControl1()->lblTimer()->text(), "00:00");
    EXPECT_EQ(w->lstMembersHere()->topLevelItemCount(), 0);
}

}  // namespace

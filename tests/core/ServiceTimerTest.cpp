/*
 * Runs the timer's action by hand against an engine on a fake clock, and reads the outcome from
 * scripted boxes, fake windows and the recorded join calls. A test builds sessions at offsets from
 * the fake time, gives them to the engine as its list and calls tick(), which returns once the
 * boxes it raised are answered. The engine keeps a notified level per date and time: 0 before a
 * reminder, 1 after the early notice, 2 after the join question. A tick compares that level with
 * the seconds left and raises it, so its outcome depends on earlier ticks for the same start.
 */
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "ScriptedResponder.h"
#include "core/ServiceTimer.h"

using core_testing::EngineHarness;
using platform::Answer;

namespace {

// Date, Time and DateTime come from one start, so the text key of the notified level and the time
// compared with the clock agree. A start 30 seconds after 09:30:00 gives Time "09:30:30" and ID
// "2026-05-04T09:30:30".
std::shared_ptr<cloud::RizovSession> session(const QDateTime& start, const QString& task = "Write report") {
    auto s = std::make_shared<cloud::RizovSession>();
    s->Date = start.toString("yyyy-MM-dd");
    s->Time = start.toString("HH:mm:ss");
    s->DateTime = start;
    s->ID = s->Date + "T" + s->Time;
    s->Tasks = QStringList{task};
    return s;
}

class Reminders : public ::testing::Test {
protected:
    void SetUp() override { engine = &h.start(); }

    QDateTime now() const { return h.clock.now(); }
    void setSessions(std::initializer_list<std::shared_ptr<cloud::RizovSession>> sessions) {
        engine->SetSessionList(std::make_shared<cloud::SessionArray>(sessions));
    }
    void tick() { engine->serviceTimer().Event_Action(); }

    // Members are destroyed in reverse order, so the boxes and windows go before the harness that
    // holds the engine.
    EngineHarness h;
    core::Quorvane_Engine* engine = nullptr;
    testing_support::ScopedScriptedResponder boxes;
    core_testing::ScopedFakeWindows windows;
};

}  // namespace

TEST_F(Reminders, AnEmptyListOnlyLogsTheTick) {
    // Counted as a difference, so lines logged while the engine started do not matter.
    const auto before = engine->AppLog().size();
    tick();
    EXPECT_EQ(engine->AppLog().size(), before + 1);
    EXPECT_EQ(engine->AppLog().last(), "[2026-05-04 09:30:00] Service timer triggered");
    EXPECT_TRUE(boxes->texts().isEmpty());
}

TEST_F(Reminders, WhatOneTickGivesBySecondsToTheStartAndLevel) {
    // The notice covers 61 to 300 seconds ahead, the question 60 seconds and less, even 20 minutes
    // after the start. A box comes only if it would raise the level: at 61 s level 1 stays silent,
    // at 60 s level 1 still gets the question, and level 2 never falls back to 1.
    const struct {
        qint64 secondsAhead;
        qint64 levelBefore;
        const char* box;  // "soon", "now" or ""
        qint64 levelAfter;
    } cases[] = {
        {301, 0, "", 0},  {300, 0, "soon", 1},  {180, 0, "soon", 1}, {61, 0, "soon", 1},
        {61, 1, "", 1},   {60, 0, "now", 2},    {60, 1, "now", 2},   {30, 2, "", 2},
        {0, 0, "now", 2}, {-1200, 0, "now", 2}, {-1200, 2, "", 2},   {120, 2, "", 2},
    };
    for (const auto& c : cases) {
        auto s = session(now().addSecs(c.secondsAhead));
        // Some offsets occur twice, such as 61 s, and so share a stored level; it is set before
        // the tick rather than assumed.
        engine->SetNotifiedSession(s->Date, s->Time, c.levelBefore);
        setSessions({s});
        boxes->clear();
        tick();
        const QString label = QString("%1 s ahead, level %2").arg(c.secondsAhead).arg(c.levelBefore);
        const QString expected =
            QString(c.box) == "soon"  ? core::ServiceTimer::startingSoonText(s->Date, s->Time, s->Tasks[0])
            : QString(c.box) == "now" ? core::ServiceTimer::startingNowText(s->Date, s->Time, s->Tasks[0])
                                      : QString();
        // No expected text means no box at all, not a box with an empty text.
        EXPECT_EQ(boxes->texts(), expected.isEmpty() ? QStringList{} : QStringList{expected})
            << label.toStdString();
        EXPECT_EQ(engine->GetNotifiedSession(s->Date, s->Time), c.levelAfter) << label.toStdString();
        engine->SetNotifiedSession(s->Date, s->Time, 0);
    }
}

TEST_F(Reminders, BoxTextsCarryDateTimeAndTask) {
    EXPECT_EQ(core::ServiceTimer::startingSoonText("2026-05-04", "10:00:00", "Write"),
              "Session starting soon! \n\n2026-05-04 10:00:00: Write");
    EXPECT_EQ(core::ServiceTimer::startingNowText("2026-05-04", "10:00:00", ""),
              "Session starting now!\n\nDo you want to join this session now?\n\n2026-05-04 10:00:00: ");
}

TEST_F(Reminders, NoticeAtOneTickThenQuestionAtTheNext) {
    auto s = session(now().addSecs(180));
    setSessions({s});
    tick();
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].kind, platform::BoxKind::Message);
    h.clock.advanceSeconds(150);  // 30 seconds ahead now
    tick();
    ASSERT_EQ(boxes->shown().size(), 2u);
    EXPECT_EQ(boxes->shown()[1].kind, platform::BoxKind::Question);
    tick();
    EXPECT_EQ(boxes->shown().size(), 2u);  // each reminder only once
}

TEST_F(Reminders, YesJoinsWithTheBotsBoxStateAndNoDoesNothing) {
    for (const bool bots : {true, false}) {
        // The two rounds need different starts: with the same one, the second round would find
        // level 2 and ask nothing.
        auto s = session(now().addSecs(bots ? 10 : 20));
        setSessions({s});
        windows->botsChecked = bots;
        boxes->queueAnswer(Answer::Yes);
        h.api->joins.clear();
        tick();
        ASSERT_EQ(h.api->joins.size(), 1u);
        EXPECT_EQ(h.api->joins[0].date, s->Date);
        EXPECT_EQ(h.api->joins[0].time, s->Time);
        EXPECT_EQ(h.api->joins[0].id, s->ID);
        EXPECT_EQ(h.api->joins[0].bots, bots);
    }
    // A refusal raises the level to 2 just as a join does, so the second tick does not ask again.
    auto declined = session(now().addSecs(-5));
    setSessions({declined});
    boxes->queueAnswer(Answer::No);
    h.api->joins.clear();
    tick();
    EXPECT_TRUE(h.api->joins.empty());
    EXPECT_EQ(engine->GetNotifiedSession(declined->Date, declined->Time), 2);
    tick();
    EXPECT_TRUE(h.api->joins.empty());
}

TEST_F(Reminders, TwoDueSessionsGetTheirBoxesInListOrder) {
    // The later session stands first in the list, so an order by start time would swap the two
    // texts.
    auto first = session(now().addSecs(240), "first");
    auto second = session(now().addSecs(30), "second");
    setSessions({first, second});
    tick();
    ASSERT_EQ(boxes->texts().size(), 2);
    EXPECT_TRUE(boxes->texts()[0].endsWith(": first"));
    EXPECT_TRUE(boxes->texts()[1].endsWith(": second"));
}

TEST_F(Reminders, EntriesWithTheSameDateAndTimeShareOneLevel) {
    const QDateTime start = now().addSecs(30);
    // The first entry raises the shared level to 2, and the second then finds its question already
    // asked.
    setSessions({session(start, "a"), session(start, "b")});
    tick();
    EXPECT_EQ(boxes->texts().size(), 1);
}

TEST_F(Reminders, ATickInsideAnOpenBoxNeverRepeatsThatReminder) {
    auto s = session(now().addSecs(30));
    setSessions({s});
    // The inner tick meets the same session while its box is still open, so the level must be
    // raised before the box shows, not after the answer.
    boxes->whileNextBoxOpen([&] { tick(); });
    tick();
    EXPECT_EQ(boxes->texts().size(), 1);
}

TEST_F(Reminders, AReloadDuringABoxDoesNotDisturbTheWalk) {
    auto a = session(now().addSecs(30), "a");
    auto b = session(now().addSecs(40), "b");
    setSessions({a, b});
    // While the first box is open a reload replaces the engine's list.
    boxes->whileNextBoxOpen([&] { setSessions({}); });
    tick();
    EXPECT_EQ(boxes->texts().size(), 2);  // the walk finishes the list it took

    // New starts are needed, as those at 30 and 40 seconds already stand at level 2.
    auto c = session(now().addSecs(50), "c");
    auto d = session(now().addSecs(55), "d");
    setSessions({c, d});
    boxes->clear();
    // This time the list is emptied in place: the walk stops at its next step.
    boxes->whileNextBoxOpen([&] { engine->SessionList()->clear(); });
    tick();
    // Only c gets a box. SessionList() gives the very array being walked, whereas SetSessionList
    // above left the walked one intact.
    EXPECT_EQ(boxes->texts().size(), 1);
}

TEST_F(Reminders, EntriesWithoutAStartOrTaskAreHandledSafely) {
    auto noStart = std::make_shared<cloud::RizovSession>();
    auto noTask = session(now().addSecs(30));
    noTask->Tasks.clear();
    // The null entry and the one without a start are passed over without stopping the walk; the
    // one without a task still gets its question, with nothing after the colon.
    engine->SetSessionList(
        std::make_shared<cloud::SessionArray>(cloud::SessionArray{nullptr, noStart, noTask}));
    tick();
    ASSERT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(boxes->texts()[0].endsWith(noTask->Time + ": "));
}

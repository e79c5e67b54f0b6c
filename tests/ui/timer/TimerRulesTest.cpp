/*
 * Checks the rules behind the timer window without opening it: the clock time, the slot data and
 * the random draws are passed in, so the answers can be compared with fixed values. The row tests
 * build slot details by hand and replace the random source with a script that also records the
 * ranges asked for. They pass the bot state by reference, and it carries the chosen bot from one
 * memberRows call to the next, so the order of calls matters where a test reuses it.
 */
#include <gtest/gtest.h>

#include <deque>

#include "MemberSamples.h"
#include "cloud/RizovSession.h"
#include "ui/timer/BotCompanion.h"
#include "ui/timer/TimerRules.h"

namespace {

using timer_test::member;

using ui::MemberRow;
using ui::TickOutcome;

// sessionEnd adds 50 minutes to this, so the end used below is 10:50:00, or second 3000.
const QDateTime kStart(QDate(2026, 5, 4), QTime(10, 0, 0));

// Minutes and seconds are the remainders within the hour: 545 s is 9 * 60 + 5 and gives 09:05,
// while 3605 s is one hour and 5 s and gives 00:05.
TEST(TimerRules, ElapsedTextShowsMinutesAndSecondsParts) {
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},    {5, "00:05"},    {545, "09:05"},  {760, "12:40"},
        {3000, "50:00"}, {3599, "59:59"}, {3605, "00:05"},  // hours drop out
        {-1, "00:00"},   {-60, "00:00"},                    // before the start
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::elapsedText(kStart, kStart.addSecs(c.seconds)), QString::fromLatin1(c.text))
            << c.seconds;
}

TEST(TimerRules, TickCountsUntilTheEndAndIsDoneStrictlyAfterIt) {
    const QDateTime end = ui::sessionEnd(kStart);
    EXPECT_EQ(end, kStart.addSecs(50 * 60));

    // Second 3000 is the end itself and still counts; 3001 is the first second that gives Done!.
    const struct {
        qint64 seconds;
        TickOutcome::Kind kind;
        const char* text;
    } cases[] = {
        {0, TickOutcome::Kind::Counting, "00:00"},    {2999, TickOutcome::Kind::Counting, "49:59"},
        {3000, TickOutcome::Kind::Counting, "50:00"}, {3001, TickOutcome::Kind::Ended, "Done!"},
        {7200, TickOutcome::Kind::Ended, "Done!"},
    };
    for (const auto& c : cases) {
        const TickOutcome outcome = ui::evaluateTick(true, kStart, end, kStart.addSecs(c.seconds));
        EXPECT_EQ(outcome.kind, c.kind) << c.seconds;
        EXPECT_EQ(outcome.text, QString::fromLatin1(c.text)) << c.seconds;
    }
    // Milliseconds past the end do not count: the comparison is in whole seconds.
    EXPECT_EQ(ui::evaluateTick(true, kStart, end, end.addMSecs(999)).kind, TickOutcome::Kind::Counting);
}

// Having no session is a normal state, while a session with an invalid start or end is a failure.
TEST(TimerRules, TickWithoutSessionIsIdleAndWithoutTimesFails) {
    const QDateTime end = ui::sessionEnd(kStart);
    EXPECT_EQ(ui::evaluateTick(false, kStart, end, kStart).kind, TickOutcome::Kind::Idle);
    EXPECT_EQ(ui::evaluateTick(true, QDateTime(), end, kStart).kind, TickOutcome::Kind::Failed);
    EXPECT_EQ(ui::evaluateTick(true, kStart, QDateTime(), kStart).kind, TickOutcome::Kind::Failed);
}

TEST(TimerRules, ReloadPeriodBacksOffTo60SecondsWhileRunning) {
    int period = ui::kFirstReloadMs;
    std::vector<int> periods;
    // Eight calls feed each result into the next: five climb by 10000 ms to 60000, and the last
    // three show that the cap holds.
    for (int reload = 0; reload < 8; ++reload) {
        period = ui::nextReloadPeriod(period, false);
        periods.push_back(period);
    }
    EXPECT_EQ(periods, (std::vector<int>{20000, 30000, 40000, 50000, 60000, 60000, 60000, 60000}));
    // Once the session has ended the period stays where it was.
    EXPECT_EQ(ui::nextReloadPeriod(30000, true), 30000);
    EXPECT_EQ(ui::nextReloadPeriod(60000, true), 60000);
}

TEST(TimerRules, MessageCaptionsFollowTheButtons) {
    const char* const captions[] = {"",
                                    "Bio break, brb",
                                    "Water/coffee break, brb",
                                    "Back",
                                    "Let's rock!",
                                    "Woo!",
                                    "Great session!",
                                    "Thank you!",
                                    "I'll do better next time",
                                    "Awesome!"};
    // The array index is the message number, so 0 stands for no message and gives an empty text.
    for (int id = 0; id <= 9; ++id) EXPECT_EQ(ui::messageCaption(id), QString::fromUtf8(captions[id])) << id;
    for (qint64 id : {-1LL, 10LL, 1LL << 40}) EXPECT_TRUE(ui::messageCaption(id).isEmpty()) << id;
}

// Draws answered from a script; an empty script gives the low end.
struct ScriptedDraw {
    // Taken from the front, one per draw, so a test lists them in the order memberRows asks.
    std::deque<int> answers;
    // Records each requested pair before the answer is chosen, which lets a test check both how
    // many draws were made and their bounds.
    std::vector<std::pair<int, int>> ranges;
    ui::RandomDraw fn() {
        // The lambda holds this, so the ScriptedDraw has to outlive the returned function and stay
        // at the same address.
        return [this](int low, int high) {
            ranges.emplace_back(low, high);
            if (answers.empty()) return low;
            const int value = answers.front();
            answers.pop_front();
            return value;
        };
    }
};

cloud::RizovSessionDetails details(std::vector<cloud::MemberData> members) {
    cloud::RizovSessionDetails result;
    result.MembersHere = std::move(members);
    return result;
}

// Date and Time are enough here, because the bot's key is built from them, as in
// 2026-05-04T10:00:00.
cloud::RizovSession session(const QString& date, const QString& time) {
    cloud::RizovSession result;
    result.Date = date;
    result.Time = time;
    return result;
}

TEST(MemberRows, OneRowPerMemberInReadOrder) {
    // A Joined value above zero reads as Joined; 0 and -1 read as Not Joined.
    const struct {
        cloud::MemberData data;
        MemberRow row;
    } cases[] = {
        {member("Ana", 1, "Thesis", 0), {"Ana", "Joined", "Thesis", ""}},
        {member("Ben", 0, "Reading", 3), {"Ben", "Not Joined", "Reading", "Back"}},
        {member("Guest User", 2, "", 9), {"Guest User", "Joined", "", "Awesome!"}},
        {member("Cid", -1, "x", 42), {"Cid", "Not Joined", "x", ""}},  // a number that names no button
    };
    std::vector<cloud::MemberData> members;
    std::vector<MemberRow> expected;
    for (const auto& c : cases) {
        members.push_back(c.data);
        expected.push_back(c.row);
    }
    const auto slot = details(members);
    ScriptedDraw draw;
    ui::BotCompanion bot;
    const auto s = session("2026-05-04", "10:00:00");
    EXPECT_EQ(ui::memberRows(&slot, &s, true, nullptr, false, bot, draw.fn()), expected);
    EXPECT_TRUE(ui::memberRows(nullptr, &s, true, nullptr, false, bot, draw.fn()).empty());
}

TEST(MemberRows, BotRowOnlyForALoneMemberWithBotsAndBotDetails) {
    const auto s = session("2026-05-04", "10:00:00");
    const auto botDetails = details({member("", 1, "Refactoring", 0)});
    const auto alone = details({member("Ana", 1, "Thesis", 0)});
    const auto two = details({member("Ana", 1, "Thesis", 0), member("Ben", 1, "Reading", 0)});
    const auto empty = details({});
    // Alone with bots and two members both give two rows, so the count can't tell a bot from a
    // second member; botRow settles it.
    const struct {
        const char* name;
        const cloud::RizovSessionDetails* slot;
        bool bots;
        const cloud::RizovSessionDetails* bot;
        size_t rows;
        bool botRow;
    } cases[] = {
        {"alone with bots", &alone, true, &botDetails, 2, true},
        {"bots off", &alone, false, &botDetails, 1, false},
        {"no bot details", &alone, true, nullptr, 1, false},
        {"two members", &two, true, &botDetails, 2, false},
        {"no members", &empty, true, &botDetails, 0, false},
        {"no slot details", nullptr, true, &botDetails, 0, false},
    };
    for (const auto& c : cases) {
        ui::BotCompanion bot;
        ScriptedDraw draw;
        const auto rows = ui::memberRows(c.slot, &s, c.bots, c.bot, false, bot, draw.fn());
        ASSERT_EQ(rows.size(), c.rows) << c.name;
        EXPECT_EQ(!rows.empty() && rows.back().Member.startsWith("Rizov Bot #"), c.botRow) << c.name;
    }
}

TEST(MemberRows, BotIsChosenOncePerSlotAndMovesToAnEndMessage) {
    // The second entry has no task, which makes the bot show Beep boop! Processing! in its place.
    const auto botDetails = details({member("", 1, "Refactoring", 0), member("", 1, "", 0)});
    const auto alone = details({member("Ana", 1, "Thesis", 0)});
    const auto two = details({member("Ana", 1, "Thesis", 0), member("Ben", 1, "Reading", 0)});
    const auto first = session("2026-05-04", "10:00:00");
    ui::BotCompanion bot;
    ScriptedDraw draw;
    // In order: bot number 417 from 1 to 999, entry 1 of the two bot details, and message 5 from 4
    // to 5.
    draw.answers = {417, 1, 5};

    auto rows = ui::memberRows(&alone, &first, true, &botDetails, false, bot, draw.fn());
    EXPECT_EQ(rows.back(), (MemberRow{"Rizov Bot #417", "Joined", "Beep boop! Processing!", "Woo!"}));
    EXPECT_EQ(draw.ranges, (std::vector<std::pair<int, int>>{{1, 999}, {0, 1}, {4, 5}}));
    EXPECT_EQ(bot.botSessionKey, "2026-05-04T10:00:00");

    // Reloads, and a spell with company, keep the same bot.
    ui::memberRows(&two, &first, true, &botDetails, false, bot, draw.fn());
    // The script is empty now, so a new choice would draw the low end and name the bot #1; the
    // count of three draws confirms that nothing was chosen again.
    rows = ui::memberRows(&alone, &first, true, &botDetails, false, bot, draw.fn());
    EXPECT_EQ(rows.back().Member, "Rizov Bot #417");
    EXPECT_EQ(draw.ranges.size(), 3u);

    // The end moves the message to 6 or 7 once, and it stays there.
    draw.answers = {7};
    rows = ui::memberRows(&alone, &first, true, &botDetails, true, bot, draw.fn());
    EXPECT_EQ(rows.back().Message, "Thank you!");
    rows = ui::memberRows(&alone, &first, true, &botDetails, true, bot, draw.fn());
    // Passing false for the ended flag again does not bring back the running message or cause a
    // draw.
    rows = ui::memberRows(&alone, &first, true, &botDetails, false, bot, draw.fn());
    EXPECT_EQ(rows.back().Message, "Thank you!");
    EXPECT_EQ(draw.ranges.size(), 4u);
    EXPECT_EQ(draw.ranges.back(), std::make_pair(6, 7));

    // Another slot chooses everything again.
    draw.answers = {3, 0, 4};
    // The new time gives another key, so number, entry and message are drawn afresh; entry 0 has a
    // task, which is shown as it stands.
    const auto second = session("2026-05-04", "11:00:00");
    rows = ui::memberRows(&alone, &second, true, &botDetails, false, bot, draw.fn());
    EXPECT_EQ(rows.back(), (MemberRow{"Rizov Bot #3", "Joined", "Refactoring", "Let's rock!"}));
}

TEST(MemberRows, SentMessageMarksEveryRowOfTheUserIgnoringCase) {
    auto slot = details({member("Ana", 1, "a", 0), member("ben", 1, "b", 2), member("ANA", 1, "c", 0)});
    // The result is the number of rows changed: ana matches Ana and ANA, while ben keeps message
    // 2.
    EXPECT_EQ(ui::markSentMessage(slot, "ana", 5), 2);
    EXPECT_EQ(slot.MembersHere[0].MessageID, 5);
    EXPECT_EQ(slot.MembersHere[1].MessageID, 2);
    EXPECT_EQ(slot.MembersHere[2].MessageID, 5);
    EXPECT_EQ(ui::markSentMessage(slot, "", 3), 0);      // an account without a name
    EXPECT_EQ(ui::markSentMessage(slot, "Ana", 10), 0);  // no such button
    EXPECT_EQ(ui::markSentMessage(slot, QString(250, 'x'), 1), 0);
    EXPECT_EQ(slot.MembersHere[0].MessageID, 5);
}

}  // namespace

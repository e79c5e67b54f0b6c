// The member's own sessions, the booked hours of a date, the members of a
// slot and the bot companion's tasks.
#include "CloudFixture.h"
#include "FakeClock.h"

namespace cloud_test {
namespace {

using SessionReads = CloudFixture;

const QString kDate = "2031-03-10";

// Reads both texts in local time. The formats want two digits throughout, so "9:00" would give an
// invalid time.
QDateTime localTime(const QString& date, const QString& time) {
    return QDateTime(QDate::fromString(date, "yyyy-MM-dd"), QTime::fromString(time, "HH:mm:ss"),
                     Qt::LocalTime);
}

QStringList ids(const cloud::SessionArray& sessions) {
    QStringList result;
    for (const auto& session : sessions) result << session->ID;
    return result;
}

// The host's list starts with one session, so finding it empty shows that GetSessions replaced or
// emptied it. The check on host.sessions compares pointers: caller and host share one list.
TEST_F(SessionReads, NoBookingsGiveAnEmptyListAndEmptyTheEnginesList) {
    signUpGuest();
    host.sessions->push_back(std::make_shared<cloud::RizovSession>());
    const auto sessions = api->GetSessions();
    ASSERT_TRUE(sessions);
    EXPECT_TRUE(sessions->empty());
    EXPECT_EQ(host.sessions, sessions);
    const QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "GetSessions()");
    // The query after "?" is cut off before comparing, since it carries the sign-in token. The
    // request reads the whole member record, not just its sessions.
    EXPECT_EQ(lines[1].section("?", 0, 0), "<- 127.0.0.1/members/" + host.userId + ".json");
    EXPECT_EQ(lines[2], "No sessions found");
}

// At 09:50:00 the limit of 3000 seconds falls on 09:00:00. A session exactly 3000 seconds old
// stays, while 08:59:59, at 3001 seconds, goes, and so does the one from the day before.
TEST_F(SessionReads, SessionsThatStartedMoreThan3000SecondsAgoAreRemoved) {
    signUpGuest();
    const QString nextDay = "2031-03-11";
    const QString dayBefore = "2031-03-09";
    book(kDate, "09:40:00", "ten minutes ago");
    book(kDate, "09:00:01", "2999 s");
    book(kDate, "09:00:00", "3000 s");
    book(kDate, "08:59:59", "3001 s");
    book(nextDay, "10:00:00", "tomorrow");
    book(dayBefore, "09:00:00", "yesterday");

    testing_support::FakeClock clock(localTime(kDate, "09:50:00"));
    const auto sessions = api->GetSessions();
    ASSERT_TRUE(sessions);
    QStringList kept = ids(*sessions);
    kept.sort();
    EXPECT_EQ(kept, (QStringList{kDate + "T09:00:00", kDate + "T09:00:01", kDate + "T09:40:00",
                                 nextDay + "T10:00:00"}));
    EXPECT_EQ(host.sessions, sessions);  // the very list object
    EXPECT_TRUE(api->JustRemovedSession);
    EXPECT_TRUE(log.contains("RemovePastSession(" + kDate + ",08:59:59)"));
    EXPECT_TRUE(log.contains("RemovePastSession(" + dayBefore + ",09:00:00)"));
    EXPECT_EQ(linesStartingWith("RemovePastSession("), 2);
    EXPECT_EQ(log.messages().last(), "Success.");
    EXPECT_TRUE(boxes->texts().isEmpty());

    // Removal has to reach the database too, not only the returned list: the keys left under the
    // member's sessions must equal the kept IDs.
    QStringList stored = memberNames("/members/" + host.userId + "/sessions");
    stored.sort();
    EXPECT_EQ(stored, kept);

    for (const auto& session : *sessions) {
        EXPECT_EQ(session->ID, session->Date + "T" + session->Time);
        EXPECT_EQ(session->DateTime, localTime(session->Date, session->Time));
        EXPECT_EQ(session->Tasks.size(), 1);
        EXPECT_TRUE(session->Members.isEmpty());
    }
}

// At 12:00:00 the limit is 11:10:00, so both bookings are removed. The result differs from that of
// a member with no bookings: JustRemovedSession is set and "No sessions found" is not logged.
TEST_F(SessionReads, OnlyPastSessionsLeaveAnEmptyList) {
    signUpGuest();
    book(kDate, "07:00:00", "a");
    book(kDate, "08:00:00", "b");
    testing_support::FakeClock clock(localTime(kDate, "12:00:00"));
    const auto sessions = api->GetSessions();
    EXPECT_TRUE(sessions->empty());
    EXPECT_EQ(host.sessions, sessions);
    EXPECT_TRUE(api->JustRemovedSession);
    EXPECT_FALSE(log.contains("No sessions found"));
    EXPECT_TRUE(memberNames("/members/" + host.userId + "/sessions").isEmpty());
}

// Puts records straight into the database, since ConfirmSession would not write such shapes. A
// missing task is read as one empty task; an unreadable date and a bare string are skipped, logged
// and left stored.
TEST_F(SessionReads, UnreadableRecordsAreSkippedAndNeverRemoved) {
    signUpGuest();
    const QString own = "/members/" + host.userId + "/sessions/";
    ASSERT_EQ(dbPut(own + kDate + "T10:00:00", R"({"date":")" + kDate + R"(","time":"10:00:00"})", host),
              200);
    ASSERT_EQ(dbPut(own + "someday", R"({"date":"someday","time":"10:00:00","task":"x"})", host), 200);
    ASSERT_EQ(dbPut(own + "plain", R"("just text")", host), 200);

    testing_support::FakeClock clock(localTime(kDate, "09:00:00"));
    const auto sessions = api->GetSessions();
    ASSERT_EQ(sessions->size(), 1u);
    EXPECT_EQ(sessions->at(0)->Tasks, QStringList{""});  // no "task" member
    EXPECT_FALSE(api->JustRemovedSession);
    EXPECT_EQ(linesStartingWith("Skipped session "), 2);
    EXPECT_EQ(memberNames("/members/" + host.userId + "/sessions").size(), 3);
}

// A failed read returns an empty list, not null, and leaves host.sessions pointing at its earlier
// list, so a refused request does not wipe the sessions already held.
TEST_F(SessionReads, ARefusedReadKeepsTheEnginesList) {
    signUpGuest();
    const auto previous = host.sessions;
    host.idToken = "not-a-token";
    const auto sessions = api->GetSessions();
    EXPECT_TRUE(sessions->empty());
    EXPECT_EQ(host.sessions, previous);
    EXPECT_EQ(boxes->texts(), QStringList{"Error getting sessions\n\nPermission denied"});
}

// Two accounts book four slots, two of them within hour 9. The value for hour 9 is still 1, so it
// marks an hour as taken and does not count slots.
TEST_F(SessionReads, BookedHoursOfADate) {
    signUpGuest();
    FakeCloudHost other;
    signUpGuest(other);
    book(kDate, "09:00:00", "a");
    book(kDate, "17:00:00", "b");
    {
        cloud::Quorvane_API otherClient(other);
        ASSERT_TRUE(otherClient.ConfirmSession(kDate, "09:30:00", "c"));
        ASSERT_TRUE(otherClient.ConfirmSession(kDate, "00:00:00", "d"));
    }
    log.clear();

    // The filter applies only when the date asked for is today, and it works on whole hours: at
    // 10:00:00 hour 9 is gone although its 09:30:00 slot began just 1800 seconds before, while at
    // 00:30:00 hour 0 is still listed.
    const struct {
        QString today;
        QString now;
        cloud::HourDictionary hours;
    } cases[] = {
        {"2031-03-09", "12:00:00", {{0, 1}, {9, 1}, {17, 1}}},  // another date: no filter
        {"2031-03-11", "12:00:00", {{0, 1}, {9, 1}, {17, 1}}},  // a past date: no filter
        {kDate, "00:30:00", {{0, 1}, {9, 1}, {17, 1}}},
        {kDate, "09:10:00", {{9, 1}, {17, 1}}},
        {kDate, "10:00:00", {{17, 1}}},
        {kDate, "18:00:00", {}},
    };
    for (const auto& c : cases) {
        log.clear();
        testing_support::FakeClock clock(localTime(c.today, c.now));
        const auto hours = api->GetPublicSessions(kDate);
        ASSERT_TRUE(hours.has_value()) << c.now.toStdString();
        EXPECT_EQ(*hours, c.hours) << c.today.toStdString() << " " << c.now.toStdString();
        EXPECT_TRUE(log.contains(QString("Got public %1 sessions").arg(c.hours.size())));
        EXPECT_EQ(log.messages().last(), "Success.");
    }
}

// An empty dictionary means a successful read without bookings; a refused date gives no value at
// all, so callers must test has_value first.
TEST_F(SessionReads, ADateWithoutSlotsGivesAnEmptyDictionary) {
    signUpGuest();
    const auto hours = api->GetPublicSessions("2031-01-01");
    ASSERT_TRUE(hours.has_value());
    EXPECT_TRUE(hours->empty());
    EXPECT_TRUE(log.contains("Got public 0 sessions"));
}

// The date needs the padded form, such as 2031-03-10. A short month, a relative path and a null
// string are refused with a message box that shows the text of LastError.
TEST_F(SessionReads, AnUnusableDateIsRefusedBeforeAnyRequest) {
    signUpGuest();
    for (const QString& date : {QString("2031-3-10"), QString("../members"), QString()}) {
        boxes->clear();
        log.clear();
        EXPECT_FALSE(api->GetPublicSessions(date).has_value());
        EXPECT_EQ(linesStartingWith("<- "), 0);
        EXPECT_EQ(boxes->texts(), QStringList{api->LastError()});
        EXPECT_TRUE(api->LastError().startsWith("Error getting sessions\n\nThe date \""))
            << date.toStdString();
    }
}

// Three accounts share one slot with different histories: booked only, booked with an overlong
// task, and booked, joined and messaged. Rows are expected in the order of booking.
TEST_F(SessionReads, MembersOfASlot) {
    signUpGuest();
    FakeCloudHost ana;
    signUpGuest(ana);
    ana.userName = "Ana";
    FakeCloudHost ben;
    signUpGuest(ben);
    ben.userName = "Ben";
    const QString time = "14:00:00";
    // Longer than the 200 characters that GetSessionDetails hands back, so Ana's row must show the
    // task cut to exactly 200.
    const QString longTask = QString(250, 'x');

    book(kDate, time, "");
    cloud::Quorvane_API anaClient(ana);
    ASSERT_TRUE(anaClient.ConfirmSession(kDate, time, longTask));
    cloud::Quorvane_API benClient(ben);
    ASSERT_TRUE(benClient.ConfirmSession(kDate, time, "Reading"));
    ASSERT_TRUE(benClient.JoinSession(kDate, time, kDate + "T" + time, false));
    ASSERT_TRUE(benClient.SendMessage(kDate, time, 3));
    log.clear();

    const auto details = api->GetSessionDetails(kDate, time);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->Date, kDate);
    EXPECT_EQ(details->Time, time);
    ASSERT_EQ(details->MembersHere.size(), 3u);
    // For a member who only booked, an empty stored name is shown as "Guest User", and 0 stands
    // for not joined and for no message.
    const cloud::MemberData& me = details->MembersHere[0];
    EXPECT_EQ(QString(me.User), "Guest User");
    EXPECT_EQ(me.Joined, 0);
    EXPECT_EQ(QString(me.Task), "");
    EXPECT_EQ(me.MessageID, 0);
    EXPECT_EQ(QString(details->MembersHere[1].User), "Ana");
    EXPECT_EQ(QString(details->MembersHere[1].Task), QString(200, 'x'));
    const cloud::MemberData& benRow = details->MembersHere[2];
    EXPECT_EQ(QString(benRow.User), "Ben");
    EXPECT_EQ(benRow.Joined, 1);
    EXPECT_EQ(QString(benRow.Task), "Reading");
    EXPECT_EQ(benRow.MessageID, 3);
    EXPECT_EQ(log.messages().mid(log.messages().size() - 2),
              (QStringList{"Got session details for " + kDate + "T" + time, "Success."}));
}

// Unexpected shapes must read as 0 without dropping the member. JoinSession stores {"joined":"1"}
// under status, so a plain "1" in place of that object does not count as joined.
TEST_F(SessionReads, OddMemberRecordsDoNotBreakTheList) {
    signUpGuest();
    FakeCloudHost other;
    signUpGuest(other);
    const QString time = "15:00:00";
    const QString slot = "/sessions/" + kDate + "/" + time + "/members/";
    ASSERT_EQ(dbPut(slot + host.userId, R"({"user":"Me","status":"1","message":"3"})", host), 200);
    ASSERT_EQ(dbPut(slot + other.userId, R"({"user":"Other","status":{"joined":"yes"}})", other), 200);

    const auto details = api->GetSessionDetails(kDate, time);
    ASSERT_TRUE(details);
    ASSERT_EQ(details->MembersHere.size(), 2u);
    EXPECT_EQ(details->MembersHere[0].Joined, 0);  // "status" is no object
    EXPECT_EQ(details->MembersHere[0].MessageID, 0);
    EXPECT_EQ(details->MembersHere[1].Joined, 0);  // "joined" is no number
}

// Null here means the slot has no record, which is not a failure: only the log mentions it, with
// no message box and an empty LastError.
TEST_F(SessionReads, ASlotNeverBookedHasNoDetails) {
    signUpGuest();
    EXPECT_EQ(api->GetSessionDetails(kDate, "06:00:00"), nullptr);
    EXPECT_TRUE(log.contains("Session details not found"));
    EXPECT_FALSE(log.contains("Success."));
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_EQ(api->LastError(), "");
}

// Only records under the bot's name count, and a task is dropped if it equals the one before it,
// ignoring case. "Reading" on 2031-03-11 returns because "Writing" came between; "reading" right
// after it is dropped. "Test" is left out only as a whole text, since "Testing the waters" stays.
TEST_F(SessionReads, BotDetailsCollectTheBotsTasksInWalkOrder) {
    signUpGuest();
    FakeCloudHost bot;
    signUpGuest(bot);
    bot.userName = "Dovrak";
    FakeCloudHost ana;
    signUpGuest(ana);
    ana.userName = "Ana";
    cloud::Quorvane_API botClient(bot);
    cloud::Quorvane_API anaClient(ana);
    // Booked in date and time order, so the walk order is the same whether
    // the database keeps insertion order or sorts its keys.
    const struct {
        cloud::Quorvane_API* client;
        const char* date;
        const char* time;
        const char* task;
    } bookings[] = {
        {&botClient, "2031-03-09", "09:00:00", ""},  // empty before any task: skipped
        {&botClient, "2031-03-10", "09:00:00", "Reading"},
        {&botClient, "2031-03-10", "10:00:00", "Test"},
        {&botClient, "2031-03-10", "11:00:00", "Writing"},
        {&botClient, "2031-03-11", "09:00:00", "Reading"},
        {&botClient, "2031-03-11", "10:00:00", "reading"},  // repeat of the one before
        {&anaClient, "2031-03-11", "11:00:00", "Painting"},
        {&botClient, "2031-03-12", "09:00:00", "Testing the waters"},
    };
    for (const auto& b : bookings) ASSERT_TRUE(b.client->ConfirmSession(b.date, b.time, b.task)) << b.date;
    ASSERT_EQ(dbPut("/sessions/2031-03-12/10:00:00/members/" + ana.userId, R"("not a record")", ana), 200);
    log.clear();

    const auto details = api->GetBotDetails();
    ASSERT_TRUE(details);
    QStringList tasks;
    // No JoinSession call was made, so Joined being 1 does not reflect a stored mark; it comes
    // with each collected task.
    for (const auto& row : details->MembersHere) {
        tasks << row.Task;
        EXPECT_EQ(row.Joined, 1);
        EXPECT_TRUE(row.User.isEmpty());
        EXPECT_EQ(row.MessageID, 0);
    }
    EXPECT_EQ(tasks, (QStringList{"Reading", "Writing", "Reading", "Testing the waters"}));
    EXPECT_TRUE(details->Date.isEmpty());
    EXPECT_TRUE(details->Time.isEmpty());
    EXPECT_EQ(log.messages().last(), "Got bot details");
    EXPECT_FALSE(log.contains("Success."));
}

// Without a bot record the list holds one blank row, so the first row can be read in either case;
// Joined being 0 tells it from a found task.
TEST_F(SessionReads, BotDetailsWithoutTheBotHoldOneEmptyRow) {
    signUpGuest();
    book(kDate, "09:00:00", "Reading");
    const auto details = api->GetBotDetails();
    ASSERT_TRUE(details);
    ASSERT_EQ(details->MembersHere.size(), 1u);
    EXPECT_TRUE(details->MembersHere[0].Task.isEmpty());
    EXPECT_EQ(details->MembersHere[0].Joined, 0);
}

// Even with no bookings at all the result is the blank row, unlike GetSessionDetails, which
// answers null for an unbooked slot.
TEST_F(SessionReads, BotDetailsOfAnEmptyTreeHoldOneEmptyRow) {
    signUpGuest();
    const auto details = api->GetBotDetails();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->MembersHere.size(), 1u);
    EXPECT_TRUE(log.contains("Got bot details"));
}

}  // namespace
}  // namespace cloud_test

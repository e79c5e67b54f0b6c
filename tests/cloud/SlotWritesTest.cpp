// Booking, joining, leaving, removing past sessions, messages and the
// notified flag.
#include "CloudFixture.h"

namespace cloud {
// Reaches the flag write that nothing in the program calls.
class Quorvane_APITestAccess {
public:
    static bool SetNotifiedSession_(Quorvane_API& api, const QString& date, const QString& time,
                                    bool notified) {
        return api.SetNotifiedSession_(date, time, notified);
    }
};
}  // namespace cloud

namespace cloud_test {
namespace {

using SlotWrites = CloudFixture;

const QString kDate = "2031-03-10";
const QString kTime = "09:00:00";
const QString kId = kDate + "T" + kTime;

// A booking is stored twice: here under the slot, beside those of other members, and in ownRecord
// under the member, keyed by date, "T" and time.
QString slotRecord(const FakeCloudHost& account) {
    return "/sessions/" + kDate + "/" + kTime + "/members/" + account.userId;
}
QString ownRecord(const FakeCloudHost& account) { return "/members/" + account.userId + "/sessions/" + kId; }

// Builds a session in memory only and writes nothing to the database, so a test can fill
// host.sessions independently of the stored bookings.
std::shared_ptr<cloud::RizovSession> session(const QString& date, const QString& time, const QString& task) {
    auto s = std::make_shared<cloud::RizovSession>();
    s->Date = date;
    s->Time = time;
    s->ID = date + "T" + time;
    s->Tasks << task;
    return s;
}

// The slot record is written before the member's own one. The comparison is on exact JSON text, so
// the order of the fields counts as well.
TEST_F(SlotWrites, BookingWritesTheSlotRecordThenTheOwnRecord) {
    signUpGuest();
    host.userName = "Mira";
    ASSERT_TRUE(api->ConfirmSession(kDate, kTime, "Write, then edit"));

    EXPECT_EQ(dbObject(slotRecord(host))->Emit(), R"({"user":"Mira","task":"Write, then edit"})");
    EXPECT_EQ(dbObject(ownRecord(host))->Emit(),
              R"({"date":")" + kDate + R"(","time":")" + kTime + R"(","task":"Write, then edit"})");

    const QStringList lines = log.messages();
    // One line for the call, then three for each of the two writes: request, result and "Success."
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "ConfirmSession(" + kDate + "," + kTime + ",Write, then edit)");
    EXPECT_EQ(lines[1].section("?", 0, 0), "<- 127.0.0.1" + slotRecord(host) + ".json");
    EXPECT_EQ(lines[2], "1/2 Added member record to session main record with push ID ");
    EXPECT_EQ(lines[3], "Success.");
    EXPECT_EQ(lines[4].section("?", 0, 0), "<- 127.0.0.1" + ownRecord(host) + ".json");
    EXPECT_EQ(lines[5], "2/2 Added session record to member record with push ID ");
    EXPECT_EQ(lines[6], "Success.");
}

// Booking replaces the whole slot record instead of merging into it, so status and message from an
// earlier join and send disappear.
TEST_F(SlotWrites, BookingAgainReplacesTheJoinedMarkAndMessage) {
    signUpGuest();
    book(kDate, kTime, "first");
    ASSERT_TRUE(api->JoinSession(kDate, kTime, kId, true));
    ASSERT_TRUE(api->SendMessage(kDate, kTime, 4));
    EXPECT_EQ(memberNames(slotRecord(host)), (QStringList{"user", "task", "status", "message"}));

    book(kDate, kTime, "");
    EXPECT_EQ(dbObject(slotRecord(host))->Emit(), R"({"user":"","task":""})");
}

// The first write fails on the expired token and is sent again after renewal, hence two requests
// for the slot record. The second write already uses the new token and needs one.
TEST_F(SlotWrites, BookingWithAnExpiredTokenRenewsItAndWritesBothRecords) {
    signUpGuest();
    expireTokens();
    ASSERT_TRUE(api->ConfirmSession(kDate, kTime, "Write"));
    EXPECT_EQ(linesStartingWith("-- Auth token expired, retrying auth"), 1);
    EXPECT_EQ(linesStartingWith("<- 127.0.0.1" + slotRecord(host) + ".json?auth="), 2);
    EXPECT_EQ(linesStartingWith("<- 127.0.0.1" + ownRecord(host) + ".json?auth="), 1);
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_TRUE(dbObject(ownRecord(host)).has_value());
}

// Runs five operations against each of four bad inputs. The checks must come before the first
// request, because user id, date and time form the database path: "../" plus another id, or a date
// with "/x" after it, would name a different place.
TEST_F(SlotWrites, UnusableUserIdOrSlotIsRefusedBeforeAnyRequest) {
    signUpGuest();
    FakeCloudHost other;
    signUpGuest(other);
    {
        cloud::Quorvane_API otherClient(other);
        ASSERT_TRUE(otherClient.ConfirmSession(kDate, kTime, "Other's task"));
    }
    const QString goodId = host.userId;
    const struct {
        QString userId;
        QString date;
        QString time;
        QString reason;
    } cases[] = {
        {"", kDate, kTime, "No usable user id is stored. Please log in again."},
        {"../" + other.userId, kDate, kTime, "No usable user id is stored. Please log in again."},
        {goodId, "2031-03-10/x", kTime, "The date \"2031-03-10/x\" is not a valid date (YYYY-MM-DD)."},
        {goodId, kDate, "9:00", "The time \"9:00\" is not a valid time (HH:MM:SS)."},
    };
    for (const auto& c : cases) {
        // The client reads the user id from the host at call time, so changing it here affects the
        // client built earlier.
        host.userId = c.userId;
        // The lambdas hold references to this round's case, so they have to run before the loop
        // moves on.
        const std::pair<QString, std::function<bool()>> operations[] = {
            {"confirming session", [&] { return api->ConfirmSession(c.date, c.time, "x"); }},
            {"joining session", [&] { return api->JoinSession(c.date, c.time, "id", true); }},
            {"leaving session", [&] { return api->LeaveSession(c.date, c.time, "id"); }},
            {"removing past session", [&] { return api->RemovePastSession(c.date, c.time); }},
            {"sending message", [&] { return api->SendMessage(c.date, c.time, 1); }},
        };
        for (const auto& [purpose, run] : operations) {
            log.clear();
            boxes->clear();
            EXPECT_FALSE(run()) << purpose.toStdString();
            EXPECT_EQ(api->LastError(), "Error " + purpose + "\n\n" + c.reason);
            EXPECT_EQ(boxes->texts(), QStringList{api->LastError()});
            EXPECT_EQ(linesStartingWith("<- "), 0) << purpose.toStdString();
        }
    }
    // GetSessions answers a missing user id with an empty list, not null, and again sends nothing.
    host.userId = "";
    EXPECT_TRUE(api->GetSessions()->empty());
    EXPECT_EQ(linesStartingWith("<- "), 0);
    EXPECT_EQ(host.timerWindowShown, 0);
    // The other member's slot record is untouched.
    EXPECT_EQ(dbObject(slotRecord(other))->StringOf("task"), "Other's task");
}

// The host's list has another time first and then two sessions for the same slot. The match is by
// date and time, and the first hit is handed over, so the timer gets "first".
TEST_F(SlotWrites, JoiningWritesTheMarkAndHandsTheFirstMatchingSessionToTheTimer) {
    signUpGuest();
    book(kDate, kTime, "Write");
    const auto later = session(kDate, "10:00:00", "later");
    const auto first = session(kDate, kTime, "first");
    const auto second = session(kDate, kTime, "second");
    host.sessions = std::make_shared<cloud::SessionArray>(cloud::SessionArray{later, first, second});

    ASSERT_TRUE(api->JoinSession(kDate, kTime, kId, false));
    // The mark goes into a status child as the text "1", which leaves the rest of the slot record,
    // such as the task, in place.
    EXPECT_EQ(dbObject(slotRecord(host) + "/status")->Emit(), R"({"joined":"1"})");
    EXPECT_EQ(dbObject(slotRecord(host))->StringOf("task"), "Write");
    EXPECT_EQ(host.timerWindowShown, 1);
    ASSERT_EQ(host.timerSessions.size(), 1u);
    EXPECT_EQ(host.timerSessions[0].session, first);
    EXPECT_FALSE(host.timerSessions[0].botsEnabled);

    const QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "JoinSession(" + kDate + "," + kTime + "," + kId + ",false)");
    EXPECT_EQ(lines[1].section("?", 0, 0), "<- 127.0.0.1" + slotRecord(host) + "/status.json");
    EXPECT_EQ(lines[2], "Joined session with push ID ");
    EXPECT_EQ(lines[3], "Success.");
}

// Joining does not depend on a local session: the mark is written and the window opens, but no
// session is handed to the timer. A null host.sessions is treated like a list without a match.
TEST_F(SlotWrites, JoiningWithoutAMatchingSessionShowsTheWindowOnly) {
    signUpGuest();
    host.sessions =
        std::make_shared<cloud::SessionArray>(cloud::SessionArray{session(kDate, "10:00:00", "x")});
    ASSERT_TRUE(api->JoinSession(kDate, kTime, kId, true));
    EXPECT_EQ(host.timerWindowShown, 1);
    EXPECT_TRUE(host.timerSessions.empty());
    // No booking was made, so the record holds only the mark.
    EXPECT_EQ(memberNames(slotRecord(host)), QStringList{"status"});

    host.sessions.reset();
    ASSERT_TRUE(api->JoinSession(kDate, kTime, kId, true));
    EXPECT_TRUE(host.timerSessions.empty());
}

// Two requests for status but one window: the repeated write must not show the timer twice.
TEST_F(SlotWrites, JoiningWithAnExpiredTokenRepeatsTheWriteOnce) {
    signUpGuest();
    book(kDate, kTime, "Write");
    expireTokens();
    ASSERT_TRUE(api->JoinSession(kDate, kTime, kId, true));
    EXPECT_EQ(linesStartingWith("-- Auth token expired, retrying auth"), 1);
    EXPECT_EQ(linesStartingWith("<- 127.0.0.1" + slotRecord(host) + "/status.json"), 2);
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_EQ(host.timerWindowShown, 1);
}

// The refusal gives one message box, and the window stays closed because the join was not stored.
TEST_F(SlotWrites, ARefusedJoinOpensNoWindow) {
    signUpGuest();
    host.idToken = "not-a-token";
    EXPECT_FALSE(api->JoinSession(kDate, kTime, kId, true));
    EXPECT_EQ(api->LastError(), "Error joining session\n\nPermission denied");
    EXPECT_EQ(boxes->texts(), QStringList{api->LastError()});
    EXPECT_EQ(host.timerWindowShown, 0);
}

// The id argument turns up only in the log; both records are found by date and time, so "the-id"
// works although it is not the session's ID. Reading a deleted path gives "null".
TEST_F(SlotWrites, LeavingRemovesBothRecords) {
    signUpGuest();
    book(kDate, kTime, "Write");
    ASSERT_TRUE(api->LeaveSession(kDate, kTime, "the-id"));
    EXPECT_EQ(dbGet(slotRecord(host)), "null");
    EXPECT_EQ(dbGet(ownRecord(host)), "null");
    const QStringList lines = log.messages();
    // Unlike booking, the two deletions share one result line and one "Success."
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "LeaveSession(" + kDate + "," + kTime + ",the-id)");
    EXPECT_EQ(lines[1].section("?", 0, 0), "<- 127.0.0.1" + slotRecord(host) + ".json");
    EXPECT_EQ(lines[2].section("?", 0, 0), "<- 127.0.0.1" + ownRecord(host) + ".json");
    EXPECT_EQ(lines[3], "Left session with push ID the-id");
    EXPECT_EQ(lines[4], "Success.");
}

// Writing null deletes the slot record beforehand, so leaving has to accept a record that is
// already gone and go on to the second deletion.
TEST_F(SlotWrites, LeavingASlotWhoseRecordIsGoneStillRemovesTheOwnRecord) {
    signUpGuest();
    book(kDate, kTime, "Write");
    ASSERT_EQ(dbPut(slotRecord(host), "null", host), 200);
    ASSERT_TRUE(api->LeaveSession(kDate, kTime, kId));
    EXPECT_EQ(dbGet(ownRecord(host)), "null");
}

// Only the member's own copy goes; the slot record stays, so the booking remains among the members
// of that slot.
TEST_F(SlotWrites, RemovingAPastSessionDeletesOnlyTheOwnRecord) {
    signUpGuest();
    book(kDate, kTime, "Write");
    ASSERT_TRUE(api->RemovePastSession(kDate, kTime));
    EXPECT_TRUE(api->JustRemovedSession);
    EXPECT_EQ(dbGet(ownRecord(host)), "null");
    EXPECT_TRUE(dbObject(slotRecord(host)).has_value());
    EXPECT_EQ(log.messages().mid(log.messages().size() - 2),
              (QStringList{"Removed past session " + kId, "Success."}));
}

// The flag says that a removal was attempted, not that it worked: it is true even though the call
// returns false.
TEST_F(SlotWrites, RemovalFlagStaysSetWhenTheRemovalFails) {
    signUpGuest();
    breakDatabase();
    EXPECT_FALSE(api->RemovePastSession(kDate, kTime));
    EXPECT_TRUE(api->JustRemovedSession);
    EXPECT_EQ(log.dialogMessages().size(), 1);
}

// The message id is a JSON number in a message child, while the joined mark is text.
TEST_F(SlotWrites, MessageIsWrittenAsAnIntegerIntoTheSlotRecord) {
    signUpGuest();
    book(kDate, kTime, "Write");
    ASSERT_TRUE(api->SendMessage(kDate, kTime, 3));
    EXPECT_EQ(dbObject(slotRecord(host) + "/message")->Emit(), R"({"id":3})");
    EXPECT_EQ(log.messages().first(), "SendMessage(" + kDate + "," + kTime + ",3)");
    EXPECT_EQ(log.messages().mid(log.messages().size() - 2),
              (QStringList{"Sent message push ID ", "Success."}));

    host.idToken = "not-a-token";
    EXPECT_FALSE(api->SendMessage(kDate, kTime, 5));
    EXPECT_EQ(boxes->texts(), QStringList{"Error sending message\n\nPermission denied"});
}

// The flag is a JSON boolean in a state child of the member's own record, not of the slot record.
TEST_F(SlotWrites, NotifiedFlagIsWrittenIntoTheOwnRecord) {
    signUpGuest();
    book(kDate, kTime, "Write");
    ASSERT_TRUE(cloud::Quorvane_APITestAccess::SetNotifiedSession_(*api, kDate, kTime, false));
    EXPECT_EQ(dbObject(ownRecord(host) + "/state")->Emit(), R"({"notified":false})");
    EXPECT_TRUE(log.contains("Set session NOT notified: " + kDate + " " + kTime));
    ASSERT_TRUE(cloud::Quorvane_APITestAccess::SetNotifiedSession_(*api, kDate, kTime, true));
    EXPECT_TRUE(log.contains("Set session notified: " + kDate + " " + kTime));

    // Failure is reported differently from a refused join or message: "Failed." and an error line
    // go to the log and its dialog, while LastError and the message boxes stay empty.
    log.clear();
    host.idToken = "not-a-token";
    EXPECT_FALSE(cloud::Quorvane_APITestAccess::SetNotifiedSession_(*api, kDate, kTime, true));
    const QStringList lines = log.messages();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[lines.size() - 2], "Failed.");
    EXPECT_TRUE(lines.last().startsWith("Error confirming session (2): "));
    EXPECT_EQ(log.dialogMessages().size(), 1);
    EXPECT_EQ(api->LastError(), "");
    EXPECT_TRUE(boxes->texts().isEmpty());
}

}  // namespace
}  // namespace cloud_test

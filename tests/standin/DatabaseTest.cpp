// The realtime-database half of the stand-in: reads, writes and deletes of
// the JSON tree under the access rules.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>
#include <vector>

#include "RawHttp.h"
#include "SqliteDb.h"
#include "StandinClient.h"
#include "TreeStore.h"

namespace standin_test {
namespace {

using testing_support::StandinProcess;

class DatabaseTest : public ::testing::Test {
protected:
    // The process is checked first because both sign-ups need it to answer. A fatal failure here
    // makes gtest skip the test body, so tests may use both tokens without checking them again.
    void SetUp() override {
        ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
        me = client.signUpAnonymous();
        other = client.signUpAnonymous();
        ASSERT_FALSE(me.idToken.isEmpty());
        ASSERT_FALSE(other.idToken.isEmpty());
    }

    // Path of one member's record in a fixed slot. It carries no ".json" and no token: get, put
    // and remove take the token as their own argument, while requests made with send() spell out
    // the whole target.
    QString slot(const QString& member) const { return "/sessions/2026-12-14/09:00:00/members/" + member; }

    // Must stay declared before the client, which is built from it. Members are destroyed in
    // reverse order, so the process also outlives the client.
    StandinProcess standin;
    StandinClient client{standin};
    // The account most requests are made as. Both accounts are empty until SetUp has signed them
    // up.
    Account me;
    Account other;
};

TEST_F(DatabaseTest, PutAnswersTheWrittenDataAndGetReadsItBack) {
    Reply put = client.put("/members/" + me.localId, me.idToken,
                           R"({"user":"","localId":")" + me.localId.toUtf8() + "\"}");
    ASSERT_EQ(put.status, 200) << put.body.toStdString();
    EXPECT_EQ(put.object().value("localId").toString(), me.localId);
    EXPECT_FALSE(put.object().contains("name"));

    Reply get = client.get("/members/" + me.localId, me.idToken);
    EXPECT_EQ(get.status, 200);
    // Compared as bytes, not as parsed JSON, so a change in key order or added spacing fails here
    // too.
    EXPECT_EQ(get.body, R"({"user":"","localId":")" + me.localId.toUtf8() + "\"}");
}

TEST_F(DatabaseTest, MissingNodeReadsAsNull) {
    // An absent node is not an error: the reply is 200 with the JSON value null, not 404.
    Reply reply = client.get("/sessions/2030-01-01", me.idToken);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "null");
}

TEST_F(DatabaseTest, MembersKeepTheirOrderAndAReplacedNodeKeepsItsPlace) {
    // The keys are deliberately out of alphabetical order. A store that sorted them would give
    // back "alpha" first and fail the comparison below.
    client.put(slot(me.localId), me.idToken, R"({"user":"zed","task":"b","alpha":"a"})");
    client.put(slot(other.localId), other.idToken, R"({"user":"amy","task":"c"})");
    EXPECT_EQ(client.get(slot(me.localId), me.idToken).body, R"({"user":"zed","task":"b","alpha":"a"})");

    // Rewriting the first member's record leaves it first in the slot.
    client.put(slot(me.localId), me.idToken, R"({"user":"zed","task":"new"})");
    Reply members = client.get("/sessions/2026-12-14/09:00:00/members", me.idToken);
    // The first member still comes first although it was written last. Its "alpha" is gone, since
    // a PUT replaces the whole node and does not merge into it.
    EXPECT_EQ(members.body, "{\"" + me.localId.toUtf8() + R"(":{"user":"zed","task":"new"},")" +
                                other.localId.toUtf8() + R"(":{"user":"amy","task":"c"}})");
}

TEST_F(DatabaseTest, PutBelowARecordChangesOnlyThatMember) {
    client.put(slot(me.localId), me.idToken, R"({"user":"me","task":"write"})");
    // The reply holds only the subtree at the written path, not the record around it.
    Reply status = client.put(slot(me.localId) + "/status", me.idToken, R"({"joined":"1"})");
    EXPECT_EQ(status.body, R"({"joined":"1"})");
    Reply message = client.put(slot(me.localId) + "/message", me.idToken, R"({"id":3})");
    EXPECT_EQ(message.body, R"({"id":3})");
    // The new children follow the existing keys in the order they were written, status before
    // message, and the 3 comes back as a number without quotes.
    EXPECT_EQ(client.get(slot(me.localId), me.idToken).body,
              R"({"user":"me","task":"write","status":{"joined":"1"},"message":{"id":3}})");
}

TEST_F(DatabaseTest, DeleteAnswersNullAndPrunesEmptyParents) {
    client.put(slot(me.localId), me.idToken, R"({"user":"me","task":"t"})");
    Reply removed = client.remove(slot(me.localId), me.idToken);
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.body, "null");
    // The record was the only thing under this date, so removing it empties "members", then the
    // time, then the date. Reading the date as null shows that the pruning went all the way up and
    // not just one level.
    EXPECT_EQ(client.get("/sessions/2026-12-14", me.idToken).body, "null");
    // Deleting what is not there succeeds as well.
    EXPECT_EQ(client.remove(slot(me.localId), me.idToken).status, 200);
}

TEST_F(DatabaseTest, NullsAndEmptyObjectsAreNotStored) {
    // The reply shows what was stored, not what was sent: of the three keys only "user" is left.
    Reply put = client.put("/members/" + me.localId, me.idToken, R"({"user":"u","gone":null,"empty":{}})");
    EXPECT_EQ(put.body, R"({"user":"u"})");
    // Writing null works as a delete. The node held {"user":"u"} just before, so the null read
    // back afterwards comes from this write.
    EXPECT_EQ(client.put("/members/" + me.localId, me.idToken, "null").body, "null");
    EXPECT_EQ(client.get("/members/" + me.localId, me.idToken).body, "null");
}

TEST_F(DatabaseTest, WholeSessionsNodeIsReadableWithTrailingSlash) {
    client.put(slot(me.localId), me.idToken, R"({"user":"dovrak","task":"Reading"})");
    // Read with the other account's token: the sessions tree is open to every signed-in member,
    // unlike the records under /members.
    Reply reply = client.get("/sessions/", other.idToken);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json()["2026-12-14"]["09:00:00"]["members"][me.localId]["task"].toString(), "Reading");
}

// One row of the rule table: a request made as the first account and whether the rules let it
// through. The struct keeps bare pointers, so their strings must live until the tests have run.
struct RuleCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // "PUT" and "DELETE" are matched by the test body, and any other text is sent as a GET.
    const char* verb;
    const char* pathTemplate;  // %me, %other and %packed are user ids
    bool allowed;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of RuleCase.
// Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// The rules, with a third member whose records are large enough to be kept
// packed, each in one row.
class AccessRuleTest : public DatabaseTest, public ::testing::WithParamInterface<RuleCase> {
protected:
    // The base set-up goes first, because the third sign-up needs the process it has checked.
    void SetUp() override {
        DatabaseTest::SetUp();
        packed = client.signUpAnonymous();
        ASSERT_FALSE(packed.idToken.isEmpty());
    }

    // Builds a record just large enough to be packed. The loop includes its upper bound, so a
    // threshold of N gives N + 1 numbered keys, k0 to kN, besides "user" and "task". Taking the
    // threshold from TreeStore keeps the record above it if the constant changes.
    static QByteArray packedRecord() {
        QByteArray record = R"({"user":"packed","task":"t")";
        for (size_t i = 0; i <= standin::TreeStore::kPackedNodes; ++i)
            record += ",\"k" + QByteArray::number(qulonglong(i)) + "\":\"v\"";
        return record + "}";
    }

    // Rows of the member's that each hold a packed record, as the running
    // stand-in's database file has them.
    qint64 packedRowsOf(const QString& member) {
        // Opens the database file of the live process, read-only so that the test cannot alter
        // what it is measuring. COUNT(*) yields one row with one column even when nothing matches,
        // so both at(0) calls have something to return.
        standin::SqliteDb db((standin.dataFolder() + "/standin.sqlite").toStdString(),
                             standin::SqliteDb::Access::ReadOnly);
        return standin::intOf(
            db.query("SELECT COUNT(*) FROM nodes WHERE packed_rows > 0 AND owner = ?", {member.toStdString()})
                .at(0)
                .at(0));
    }

    // Owner of the packed records. It is never used to make the request under test.
    Account packed;
};

// Stores records for the two other members, sends the row's single request as the first account,
// then judges the reply. An allowed row checks only the status. A refused row also checks the
// error text and reads all four foreign records again.
TEST_P(AccessRuleTest, FollowsTheDeploymentRules) {
    const RuleCase& c = GetParam();
    // Something of the other members' to read or overwrite: small records,
    // and records kept packed, whose nodes have no rows a write could meet.
    client.put("/members/" + other.localId, other.idToken, R"({"user":"other"})");
    client.put(slot(other.localId), other.idToken, R"({"user":"other","task":"t"})");
    ASSERT_EQ(client.put("/members/" + packed.localId, packed.idToken, packedRecord()).status, 200);
    ASSERT_EQ(client.put(slot(packed.localId), packed.idToken, packedRecord()).status, 200);
    // One packed row for the member record and one for the slot record. Without this check a
    // change in how records are stored could leave the packed rows of the table testing ordinary
    // ones.
    ASSERT_EQ(packedRowsOf(packed.localId), 2);
    // Read with the owner's token, since no other member may read it, and kept as text for the
    // comparison after a refused request.
    const std::string packedMember =
        client.get("/members/" + packed.localId, packed.idToken).body.toStdString();
    const std::string packedSlotRecord = client.get(slot(packed.localId), packed.idToken).body.toStdString();
    ASSERT_TRUE(packedMember.starts_with(R"({"user":"packed","task":"t","k0":"v",)")) << packedMember;
    // The same bytes were written to both places, so they must read back the same from both.
    ASSERT_EQ(packedSlotRecord, packedMember);

    // No placeholder is the beginning of another, so the order of the replacements does not
    // matter. A template without any, such as "/sessions", passes through unchanged.
    QString path = QString::fromLatin1(c.pathTemplate)
                       .replace("%me", me.localId)
                       .replace("%other", other.localId)
                       .replace("%packed", packed.localId);
    QString verb = QString::fromLatin1(c.verb);
    // The token is the first account's in every row, whoever the path belongs to. The body differs
    // from all seeded records, so an overwrite that slipped through would show in the checks
    // below.
    Reply reply = verb == "PUT"      ? client.put(path, me.idToken, R"({"x":"1"})")
                  : verb == "DELETE" ? client.remove(path, me.idToken)
                                     : client.get(path, me.idToken);
    if (c.allowed) {
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    } else {
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.databaseError(), "Permission denied");
        // Each record is read by its owner, so these reads do not depend on the rule that was just
        // exercised.
        EXPECT_EQ(client.get("/members/" + other.localId, other.idToken).body, R"({"user":"other"})");
        EXPECT_EQ(client.get(slot(other.localId), other.idToken).body, R"({"user":"other","task":"t"})");
        EXPECT_EQ(client.get("/members/" + packed.localId, packed.idToken).body.toStdString(), packedMember);
        EXPECT_EQ(client.get(slot(packed.localId), packed.idToken).body.toStdString(), packedSlotRecord);
    }
}

const std::string kLongName(768, 'n');
// A namespace-scope string, because the table stores its c_str(). A temporary would be gone by the
// time the tests run and leave the row with a dangling pointer.
const std::string kLongDateSlot = "/sessions/" + kLongName + "/09:00:00/members/%me";
const std::string kLongTimeSlot = "/sessions/2026-12-14/" + kLongName + "/members/%me";

// Each row becomes a test of its own, for example
// Cases/AccessRuleTest.FollowsTheDeploymentRules/ReadOwnMember. The last rows write to the
// member's own record, so only the slot's name can get them refused: 2028 has a 29 February and
// 2027 has not, hour 24 is past 23:59:59, and "+026-12-14" has the length of a date but a sign in
// place of a digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessRuleTest,
    ::testing::Values(
        RuleCase{"ReadOwnMember", "GET", "/members/%me", true},
        RuleCase{"ReadOwnSessions", "GET", "/members/%me/sessions", true},
        RuleCase{"ReadAllSlots", "GET", "/sessions", true},
        RuleCase{"ReadOneSlot", "GET", "/sessions/2026-12-14/09:00:00", true},
        RuleCase{"ReadOtherMember", "GET", "/members/%other", false},
        RuleCase{"ReadAllMembers", "GET", "/members", false}, RuleCase{"ReadRoot", "GET", "", false},
        RuleCase{"WriteOwnMember", "PUT", "/members/%me", true},
        RuleCase{"WriteOwnBooking", "PUT", "/members/%me/sessions/2026-12-14T09:00:00", true},
        RuleCase{"WriteOwnSlotRecord", "PUT", "/sessions/2026-12-14/09:00:00/members/%me", true},
        RuleCase{"WriteOwnStatus", "PUT", "/sessions/2026-12-14/09:00:00/members/%me/status", true},
        RuleCase{"WriteOtherMember", "PUT", "/members/%other", false},
        RuleCase{"WriteOtherSlotRecord", "PUT", "/sessions/2026-12-14/09:00:00/members/%other", false},
        RuleCase{"WriteWholeMemberList", "PUT", "/sessions/2026-12-14/09:00:00/members", false},
        RuleCase{"WriteSlot", "PUT", "/sessions/2026-12-14/09:00:00", false},
        RuleCase{"DeleteOtherSlotRecord", "DELETE", "/sessions/2026-12-14/09:00:00/members/%other", false},
        RuleCase{"DeleteWholeMemberList", "DELETE", "/sessions/2026-12-14/09:00:00/members", false},
        RuleCase{"DeleteOtherMember", "DELETE", "/members/%other", false},
        RuleCase{"DeleteOwnSlotRecord", "DELETE", "/sessions/2026-12-14/09:00:00/members/%me", true},
        // Inside another member's packed records, as inside any of theirs.
        RuleCase{"ReadInsidePackedMember", "GET", "/members/%packed/task", false},
        RuleCase{"WriteInsidePackedMember", "PUT", "/members/%packed/task", false},
        RuleCase{"WriteBelowInsidePackedMember", "PUT", "/members/%packed/task/more", false},
        RuleCase{"DeleteInsidePackedMember", "DELETE", "/members/%packed/k1", false},
        RuleCase{"WriteInsidePackedSlotRecord", "PUT", "/sessions/2026-12-14/09:00:00/members/%packed/task",
                 false},
        RuleCase{"DeleteInsidePackedSlotRecord", "DELETE", "/sessions/2026-12-14/09:00:00/members/%packed/k1",
                 false},
        // Slots are named by the date and start time the program writes, nothing else.
        RuleCase{"WriteOwnSlotOnALeapDay", "PUT", "/sessions/2028-02-29/23:59:59/members/%me", true},
        RuleCase{"WriteOwnSlotUnderALongDate", "PUT", kLongDateSlot.c_str(), false},
        RuleCase{"WriteOwnSlotUnderALongTime", "PUT", kLongTimeSlot.c_str(), false},
        RuleCase{"WriteOwnSlotWithoutSeconds", "PUT", "/sessions/2026-12-14/09:00/members/%me", false},
        RuleCase{"WriteOwnSlotAtHour24", "PUT", "/sessions/2026-12-14/24:00:00/members/%me", false},
        RuleCase{"WriteOwnSlotOnNoDay", "PUT", "/sessions/2027-02-29/09:00:00/members/%me", false},
        RuleCase{"WriteOwnSlotOnAShortDate", "PUT", "/sessions/2026-1-14/09:00:00/members/%me", false},
        RuleCase{"WriteOwnSlotOnASignedDate", "PUT", "/sessions/+026-12-14/09:00:00/members/%me", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseTest, MissingOrForgedTokenIsDenied) {
    // Any signed-in member may read /sessions, so the refusal can only come from the absent token.
    // send() is used because it adds no auth parameter.
    Reply missing = client.send("GET", "/sessions.json");
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.databaseError(), "Permission denied");
    // An unknown token gets the same answer as none at all. Only a token that was once valid is
    // reported as expired.
    Reply forged = client.get("/sessions", "0123456789abcdef");
    EXPECT_EQ(forged.status, 401);
    EXPECT_EQ(forged.databaseError(), "Permission denied");
}

TEST_F(DatabaseTest, ExpiredTokenIsRefusedUntilRenewed) {
    ASSERT_EQ(client.put("/members/" + me.localId, me.idToken, R"({"user":"u"})").status, 200);
    // The record is written before this, while the token still works. Expiry hits the ID tokens
    // only: the refresh token is used successfully further down.
    ASSERT_TRUE(standin.expireAllTokens());

    Reply refused = client.get("/members/" + me.localId, me.idToken);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.databaseError(), "Auth token is expired");
    Reply refusedWrite = client.put("/members/" + me.localId, me.idToken, R"({"user":"changed"})");
    EXPECT_EQ(refusedWrite.databaseError(), "Auth token is expired");

    Reply renewed =
        client.identity("token", {{"grant_type", "refresh_token"}, {"refresh_token", me.refreshToken}});
    ASSERT_EQ(renewed.status, 200);
    // Reads with the new ID token from the renewal. The old value "u" in the reply also proves
    // that the refused write of "changed" was not stored.
    Reply read = client.get("/members/" + me.localId, renewed.object().value("id_token").toString());
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.body, R"({"user":"u"})");
}

// The lifetime is a start-up setting, so this test runs its own process with 60 seconds instead of
// using the fixture.
TEST(DatabaseLifetimeTest, TokenExpiresAfterTheConfiguredLifetime) {
    StandinProcess standin(StandinProcess::Config{.tokenLifetimeSeconds = 60});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    // The stand-in's token clock is stepped, so the test needs no wait.
    const qint64 issuedAt = 2'000'000'000;
    // The clock must be fixed before the sign-up, so that the token is issued at exactly this
    // second and the boundary below can be hit precisely.
    ASSERT_TRUE(standin.fixTokenClock(issuedAt));
    StandinClient client(standin);
    Account account = client.signUpAnonymous();
    // The lifetime is reported as a string, not a number, so it is read with toString() and
    // compared with "60".
    EXPECT_EQ(
        client.identity("token", {{"grant_type", "refresh_token"}, {"refresh_token", account.refreshToken}})
            .object()
            .value("expires_in")
            .toString(),
        "60");
    const QString path = "/members/" + account.localId;
    // Nothing was ever written here. The status is still 200, since a missing node reads as null,
    // so the path is enough to test the token alone.
    EXPECT_EQ(client.get(path, account.idToken).status, 200);

    // The last valid second: a token issued at T with a lifetime of 60 is accepted at T + 59 and
    // refused at T + 60.
    ASSERT_TRUE(standin.fixTokenClock(issuedAt + 59));
    Reply lastSecond = client.get(path, account.idToken);
    EXPECT_EQ(lastSecond.status, 200) << lastSecond.body.toStdString();

    ASSERT_TRUE(standin.fixTokenClock(issuedAt + 60));
    Reply expired = client.get(path, account.idToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.databaseError(), "Auth token is expired");
}

// One malformed or unauthorised request and the status it must get. The path is the full request
// target, with ".json" and the auth parameter written out, so that a row can also leave them out
// or get them wrong.
struct BadInputCase {
    const char* name;
    const char* verb;
    const char* rawPath;  // %me and %token are filled in
    // A null array means that the request is sent without a body, as for the DELETE and GET rows.
    // The test asks isNull(), not isEmpty().
    QByteArray body;
    int status;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public DatabaseTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, IsRefusedWithAnErrorAndChangesNothing) {
    const QByteArray before = R"({"user":"kept","task":"t"})";
    // A known record is put in place first, so that a bad request which overwrites or deletes it
    // after all is caught by the read at the end.
    ASSERT_EQ(client.put(slot(me.localId), me.idToken, before).status, 200);

    const BadInputCase& c = GetParam();
    // Only the two placeholders are replaced. Escapes such as %2e and %ff stay in the text and
    // reach the server still encoded.
    QString path = QString::fromLatin1(c.rawPath).replace("%me", me.localId).replace("%token", me.idToken);
    Reply reply = c.body.isNull() ? client.send(c.verb, path) : client.send(c.verb, path, c.body);
    // The server must answer. A dropped connection fails here and is not mistaken for a wrong
    // status.
    ASSERT_TRUE(reply.completed);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    EXPECT_FALSE(reply.databaseError().isEmpty()) << reply.body.toStdString();
    EXPECT_EQ(client.get(slot(me.localId), me.idToken).body, before);
}

// Builds a flat object with the given number of keys: a count of 2 gives {"k0":1,"k1":1}. With
// 10001 keys the body is only about 99 KB, far below the size limit, so it is the number of values
// that gets it refused.
QByteArray manyKeys(int count) {
    QByteArray body = "{";
    for (int i = 0; i < count; ++i) body += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":1";
    return body + "}";
}

const char* const kSlotPath = "/sessions/2026-12-14/09:00:00/members/%me";
// 30 levels: a value three deep takes it past the 32 a path may have.
const char* const kDeepPath =
    "/members/%me/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/0/1.json?auth=%token";

// The statuses tell the causes apart: 400 for what cannot be parsed or stored, 413 for too many
// bytes or values, 401 for the token, 405 for the verb, 404 for a path outside the API.
// "Oversized" is 1,126,402 bytes with its quotes, while another test here stores 1,000,002
// successfully, so the limit lies between them. "TooDeepPath" has 34 segments against the 32
// allowed. In "NotUtf8KeyRead" the byte c3 opens a two-byte sequence that 28 cannot continue.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInputCase{"MalformedJson", "PUT", "/sessions/2026-12-14/09:00:00/members/%me.json?auth=%token",
                     R"({"user":)", 400},
        BadInputCase{"TrailingGarbage", "PUT", "/sessions/2026-12-14/09:00:00/members/%me.json?auth=%token",
                     R"({"user":"a"} x)", 400},
        BadInputCase{"KeyWithDot", "PUT", "/sessions/2026-12-14/09:00:00/members/%me.json?auth=%token",
                     R"({"us.er":"a"})", 400},
        BadInputCase{"TooDeep", "PUT", "/sessions/2026-12-14/09:00:00/members/%me.json?auth=%token",
                     QByteArray(40, '[') + QByteArray(40, ']'), 400},
        BadInputCase{"Oversized", "PUT", "/sessions/2026-12-14/09:00:00/members/%me.json?auth=%token",
                     "\"" + QByteArray(1100 * 1024, 'a') + "\"", 413},
        BadInputCase{"EncodedDotDot", "DELETE",
                     "/sessions/2026-12-14/09:00:00/members/%2e%2e/%me.json?auth=%token", QByteArray(), 400},
        BadInputCase{"EmptySegment", "DELETE", "/sessions/2026-12-14//09:00:00/members/%me.json?auth=%token",
                     QByteArray(), 400},
        BadInputCase{"ControlCharacter", "DELETE",
                     "/sessions/2026-12-14/09:00:00/members/%me%01.json?auth=%token", QByteArray(), 400},
        BadInputCase{"TooManyValues", "PUT", "/sessions/2026-12-14/09:00:00/members/%me.json?auth=%token",
                     manyKeys(10001), 413},
        BadInputCase{
            "TooDeepPath", "PUT",
            "/members/%me/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/0/1/2/3/4/5.json?auth=%token",
            R"({"user":"x"})", 400},
        BadInputCase{"TooDeepWithTheValue", "PUT", kDeepPath, R"({"x":{"y":{"z":"1"}}})", 400},
        BadInputCase{"NotUtf8Key", "PUT", "/sessions/2026-12-14/09:00:00/members/%me/%ff%fe.json?auth=%token",
                     R"({"user":"x"})", 400},
        BadInputCase{"NotUtf8KeyRead", "GET", "/sessions/2026-12-14/%c3%28.json?auth=%token", QByteArray(),
                     400},
        BadInputCase{"BadTokenWrite", "PUT", "/sessions/2026-12-14/09:00:00/members/%me.json?auth=bad",
                     R"({"user":"x"})", 401},
        BadInputCase{"NoTokenDelete", "DELETE", "/sessions/2026-12-14/09:00:00/members/%me.json",
                     QByteArray(), 401},
        BadInputCase{"UnsupportedVerb", "PATCH", "/sessions/2026-12-14/09:00:00/members/%me.json?auth=%token",
                     R"({"user":"x"})", 405},
        BadInputCase{"UnknownPath", "GET", "/nowhere/at/all", QByteArray(), 404}),
    [](const auto& info) { return std::string(info.param.name); });

// The REST client squashes "/../" itself, so a literal ".." segment is sent
// over a bare socket to reach the server unchanged.
TEST(DatabaseRawPathTest, LiteralDotDotSegmentIsRefused) {
    // Plain HTTP lets the request be written to a socket byte for byte, with no TLS layer to set
    // up.
    StandinProcess standin(StandinProcess::Config{.plainHttp = true});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    Account account = StandinClient(standin).signUpAnonymous();
    const QByteArray body = R"({"user":"x"})";
    // If the server resolved the "..", the target would be /members/x, which is not this member's
    // and would be denied with 401. Expecting 400 and "Invalid path" shows that the segment itself
    // is refused. Content-Length is taken from the body, so the two stay in step.
    QByteArray request = "PUT /members/" + account.localId.toUtf8() +
                         "/../x.json?auth=" + account.idToken.toUtf8() +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QByteArray reply = rawExchange(standin.port(), request);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 400")) << reply.toStdString();
    EXPECT_TRUE(reply.contains("Invalid path")) << reply.toStdString();
    EXPECT_EQ(StandinClient(standin).get("/members/" + account.localId, account.idToken).body, "null");
}

TEST_F(DatabaseTest, TreeAndAccountsSurviveARestart) {
    client.put(slot(me.localId), me.idToken, R"({"user":"me","task":"persist"})");
    Account named = client.signUp("keep@example.com", "Secret!1");
    // The tokens below were all issued before the restart. That they still work shows that
    // accounts and both kinds of token are kept on disk and not only in memory.
    ASSERT_TRUE(standin.restart()) << standin.errorText().toStdString();

    EXPECT_EQ(client.get(slot(me.localId), me.idToken).body, R"({"user":"me","task":"persist"})");
    Reply signIn = client.identity("accounts:signInWithPassword",
                                   {{"email", "keep@example.com"}, {"password", "Secret!1"}});
    EXPECT_EQ(signIn.object().value("localId").toString(), named.localId);
    Reply refresh =
        client.identity("token", {{"grant_type", "refresh_token"}, {"refresh_token", me.refreshToken}});
    EXPECT_EQ(refresh.status, 200);
}

// Bytes handed to write() so far (files and sockets) by a process, or by
// one of its threads, as /proc keeps them.
qint64 bytesWrittenBy(const QString& ioFile) {
    QFile io(ioFile);
    // No real count is negative, so -1 can mark a file that cannot be read, for instance because
    // the thread has ended.
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // "wchar:" is six characters long, hence mid(6): the line "wchar: 4096" gives 4096.
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Bytes the stand-in has written so far, less what its log keeper has: the
// keeper's checkpoints copy the whole log, whoever wrote it, whenever it
// passes its limit, and one may land between any two counts.
qint64 bytesWrittenBesideTheLogKeeper(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        // The kernel ends the name in comm with a newline, which trimmed() removes before the
        // comparison. Threads that cannot be read or have another name are passed over.
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "log keeper") continue;
        const QString keeperIo = tasks.filePath(task + QStringLiteral("/io"));
        // Counted again if the keeper wrote between its count and the whole's.
        for (;;) {
            // The keeper is read before and after the whole. Say it stands at 500 and the whole at
            // 900: the answer is 400. If it wrote 200 more between the two reads, the whole would
            // be 1100 and the difference a false 600, but the second read of 700 no longer matches
            // 500 and the count is repeated.
            const qint64 keeper = bytesWrittenBy(keeperIo);
            const qint64 all = bytesWrittenBy(QStringLiteral("/proc/%1/io").arg(pid));
            if (keeper < 0 || all < 0) return -1;
            if (bytesWrittenBy(keeperIo) == keeper) return all - keeper;
        }
    }
    // No thread has the keeper's name. Callers have to check for a negative result before they
    // subtract.
    return -1;
}

TEST_F(DatabaseTest, SmallWriteDoesNotRewriteWhatOthersStored) {
    // Four members hold 1 MB each.
    for (int i = 0; i < 4; ++i) {
        // A new account for each value, so the megabytes belong to four different members and none
        // of them to the one who writes later.
        Account member = client.signUpAnonymous();
        Reply put = client.put("/members/" + member.localId + "/sessions/k", member.idToken,
                               "\"" + QByteArray(1000 * 1000, 'a' + i) + "\"");
        ASSERT_EQ(put.status, 200) << put.body.left(200).toStdString();
    }
    // Taken after the large writes, so that they are not part of the difference. The check that
    // follows catches a count that could not be made.
    const qint64 before = bytesWrittenBesideTheLogKeeper(standin.processId());
    ASSERT_GE(before, 0);
    // A status of a few bytes. Rewriting even one of the 1,000,002-byte values along with it would
    // go well past the 262,144 bytes allowed below.
    ASSERT_EQ(client.put(slot(me.localId) + "/status", me.idToken, R"({"joined":"1"})").status, 200);
    // The write and its reply, not the 4 MB around them.
    EXPECT_LT(bytesWrittenBesideTheLogKeeper(standin.processId()) - before, 256 * 1024);
}

TEST(DatabaseQuotaTest, MemberPastTheQuotaIsRefusedWhileOthersWrite) {
    StandinProcess standin(StandinProcess::Config{.memberQuotaBytes = 400 * 1000});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    Account me = client.signUpAnonymous();
    Account other = client.signUpAnonymous();
    // 90,002 bytes with the quotes. Four of them come to 360,008 and fit in the quota of 400,000,
    // a fifth would make 450,010. The nearly 40,000 bytes left over absorb what is counted for
    // paths.
    const QByteArray chunk = "\"" + QByteArray(90 * 1000, 'q') + "\"";
    const QString sessions = "/members/" + me.localId + "/sessions/k";
    int stored = 0;
    Reply refused;
    // Tries more writes than can fit, so a quota that lets too much in shows as a count above
    // four. The loop stops at the first refusal and keeps that reply.
    for (int k = 0; k < 6; ++k) {
        Reply put = client.put(sessions + QString::number(k), me.idToken, chunk);
        if (put.status != 200) {
            refused = put;
            break;
        }
        ++stored;
    }
    EXPECT_EQ(stored, 4);
    EXPECT_EQ(refused.status, 413);
    EXPECT_FALSE(refused.databaseError().isEmpty());
    // k0 to k3 were stored, so k4 is the refused one. It must be absent altogether, not partly
    // written.
    EXPECT_EQ(client.get(sessions + "4", me.idToken).body, "null");
    // Writing over some of it with less still fits; the other member's quota is their own.
    EXPECT_EQ(client.put(sessions + "0", me.idToken, R"("small")").status, 200);
    // With k0 cut down to a few bytes, three chunks remain and the one refused before now fits.
    // This shows that overwriting gives the old value's share back.
    EXPECT_EQ(client.put(sessions + "4", me.idToken, chunk).status, 200);
    EXPECT_EQ(
        client.put("/sessions/2026-12-14/09:00:00/members/" + other.localId, other.idToken, chunk).status,
        200);
}

// A write is counted, full paths included, before any of it is stored: one
// far past the quota (a small body at long paths, tens of MB of rows) is
// refused without writing those rows, so neither the database nor its
// write-ahead log grows.
TEST(DatabaseQuotaTest, WriteFarPastTheQuotaIsRefusedBeforeAnythingIsWritten) {
    StandinProcess standin(StandinProcess::Config{.memberQuotaBytes = 1024 * 1024});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    Account me = client.signUpAnonymous();
    // Eight segments of 701 characters make the path itself about 5,600 long, and every row below
    // repeats it.
    const QString segment(700, 'p');
    QString path = "/members/" + me.localId;
    for (int i = 0; i < 8; ++i) path += "/" + segment + QString::number(i);
    // 20 levels of long keys, then 1500 leaves: about 30 MB of rows.
    QByteArray leaves = "{";
    for (int i = 0; i < 1500; ++i) leaves += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":\"1\"";
    QByteArray body = leaves + "}";
    // Wraps from the inside out, so level 19 ends up outermost. Path, wrappers and leaf make 2 + 8
    // + 20 + 1 = 31 levels, just within the 32 allowed. Each leaf's full path is about 19,700
    // characters, and 1500 of them give the 30 MB.
    for (int level = 0; level < 20; ++level)
        body = "{\"" + QByteArray(700, 'k') + QByteArray::number(level) + "\":" + body + "}";
    // Keeps the body far below the request size limit, so that the 413 can only come from the
    // quota.
    ASSERT_LT(body.size(), 64 * 1024);

    Reply refused = client.put(path, me.idToken, body);
    EXPECT_EQ(refused.status, 413) << refused.body.left(200).toStdString();
    EXPECT_EQ(client.get("/members/" + me.localId, me.idToken).body, "null");
    // The write-ahead log sits beside the database file and may not exist, which counts as size 0.
    // Had the rows been written and then rolled back, they could still have swelled it.
    const QFileInfo log(QDir(standin.dataFolder()).filePath("standin.sqlite-wal"));
    EXPECT_LT(log.exists() ? log.size() : 0, 4 * 1024 * 1024);
    // What fits is still written.
    EXPECT_EQ(client.put(path, me.idToken, R"({"x":"1"})").status, 200);
}

TEST_F(DatabaseTest, AcknowledgedWritesSurviveAKill) {
    const QString sessions = "/members/" + me.localId + "/sessions";
    // Grows along with the writes and stays without its closing brace until the final comparison.
    QByteArray expected = "{";
    for (int i = 0; i < 20; ++i) {
        const QByteArray value = R"({"task":")" + QByteArray::number(i) + "\"}";
        ASSERT_EQ(client.put(sessions + "/k" + QString::number(i), me.idToken, value).status, 200);
        expected += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + value;
    }
    ASSERT_EQ(client.remove(sessions + "/k3", me.idToken).status, 200);
    // The trailing comma goes with the entry, so "k2" is followed directly by "k4". The quotes
    // keep the match from touching "k13".
    expected.replace(R"("k3":{"task":"3"},)", "");
    // SIGKILL cannot be caught, so the process has no chance to flush or close anything. Whatever
    // was answered with 200 must already be safe from its death by then.
    ASSERT_EQ(::kill(static_cast<pid_t>(standin.processId()), SIGKILL), 0);
    ASSERT_TRUE(standin.restart()) << standin.errorText().toStdString();
    EXPECT_EQ(client.get(sessions, me.idToken).body, expected + "}");
}

TEST_F(DatabaseTest, ConcurrentWritersAllLand) {
    constexpr int kWriters = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        // The index is captured by value because the loop moves on while the threads run. Each
        // thread uses its own client and its own key, so no write replaces another.
        threads.emplace_back([this, i] {
            StandinClient own(standin);
            own.put("/members/" + me.localId + "/sessions/k" + QString::number(i), me.idToken,
                    R"({"task":")" + QByteArray::number(i) + "\"}");
        });
    }
    // All writers must be done before the read. The replies are not looked at in the threads: a
    // lost write shows as a count below eight. Only the number is compared, since the order of
    // arrival is open.
    for (auto& t : threads) t.join();
    QJsonObject sessions = client.get("/members/" + me.localId + "/sessions", me.idToken).object();
    EXPECT_EQ(sessions.size(), kWriters);
}

}  // namespace
}  // namespace standin_test

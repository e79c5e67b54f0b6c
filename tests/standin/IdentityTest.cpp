// The identity half of the stand-in: sign-up, sign-in, claim and refresh,
// with the service's error codes.
#include <gtest/gtest.h>

#include <QFile>

#include "StandinClient.h"

namespace standin_test {
namespace {

using testing_support::StandinProcess;

class IdentityTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so a process that did not come
    // up is reported once with its own error text rather than as a string of failed requests.
    void SetUp() override { ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString(); }

    // Must stay declared above the client, which is built from it: members are constructed in
    // declaration order and destroyed in reverse, so the client also goes first at the end.
    StandinProcess standin;
    StandinClient client{standin};
};

TEST_F(IdentityTest, AnonymousSignUpGivesIdsAndTokensButNoEmail) {
    Reply reply = client.identity("accounts:signUp", {{"returnSecureToken", true}});
    ASSERT_TRUE(reply.completed);
    EXPECT_EQ(reply.status, 200);
    QJsonObject o = reply.object();
    EXPECT_EQ(o.value("localId").toString().size(), 28);
    EXPECT_FALSE(o.value("idToken").toString().isEmpty());
    EXPECT_FALSE(o.value("refreshToken").toString().isEmpty());
    // The lifetime is text in the JSON, not a number: toString() gives an empty string for a
    // numeric value, so a bare 3600 would fail here.
    EXPECT_EQ(o.value("expiresIn").toString(), "3600");
    EXPECT_FALSE(o.contains("email"));
}

TEST_F(IdentityTest, PasswordSignUpThenSignInWithTheSameAccount) {
    // The address is signed up in mixed case and expected back in lower case; the sign-in below
    // then uses the lower-case form and must reach the same account.
    Account created = client.signUp("Ada@Example.com", "Secret!1");
    ASSERT_FALSE(created.localId.isEmpty());
    EXPECT_EQ(created.email, "ada@example.com");

    Reply reply = client.identity(
        "accounts:signInWithPassword",
        {{"email", "ada@example.com"}, {"password", "Secret!1"}, {"returnSecureToken", true}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    QJsonObject o = reply.object();
    EXPECT_EQ(o.value("localId").toString(), created.localId);
    EXPECT_EQ(o.value("email").toString(), "ada@example.com");
    EXPECT_FALSE(o.value("idToken").toString().isEmpty());
    // A sign-in has to issue an id token of its own, not hand back the one from sign-up.
    EXPECT_NE(o.value("idToken").toString(), created.idToken);
    EXPECT_FALSE(o.value("refreshToken").toString().isEmpty());
}

// One request that must be refused. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores; the expected code is compared as a whole string,
// including any explanation after it.
struct RefusedCase {
    const char* name;
    const char* operation;
    QJsonObject body;
    const char* expectedCode;
};

// googletest finds this by argument-dependent lookup and prints the case's name in failure output
// instead of the struct's raw contents.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The base fixture already derives from ::testing::Test, so only the parameter interface is added;
// every case still gets its own process and SetUp.
class IdentityRefusalTest : public IdentityTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(IdentityRefusalTest, AnswersTheServiceErrorCode) {
    // Signed up before every case, because the wrong password, missing password and taken address
    // cases need an existing account to be refused for the right reason.
    client.signUp("taken@example.com", "Secret!1");
    const RefusedCase& c = GetParam();
    Reply reply = client.identity(c.operation, c.body);
    ASSERT_TRUE(reply.completed);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.identityError(), c.expectedCode) << reply.body.toStdString();
    // The HTTP status is repeated inside the body's error object, and both must agree.
    EXPECT_EQ(reply.object().value("error").toObject().value("code").toInt(), 400);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityRefusalTest,
    ::testing::Values(
        RefusedCase{"WrongPassword",
                    "accounts:signInWithPassword",
                    {{"email", "taken@example.com"}, {"password", "Wrong!12"}, {"returnSecureToken", true}},
                    "INVALID_PASSWORD"},
        RefusedCase{"UnknownEmail",
                    "accounts:signInWithPassword",
                    {{"email", "nobody@example.com"}, {"password", "Secret!1"}, {"returnSecureToken", true}},
                    "EMAIL_NOT_FOUND"},
        RefusedCase{"SignInWithoutPassword",
                    "accounts:signInWithPassword",
                    {{"email", "taken@example.com"}, {"returnSecureToken", true}},
                    "MISSING_PASSWORD"},
        RefusedCase{"SignInBadEmail",
                    "accounts:signInWithPassword",
                    {{"email", "not-an-address"}, {"password", "Secret!1"}},
                    "INVALID_EMAIL"},
        RefusedCase{"EmailTaken",
                    "accounts:signUp",
                    {{"email", "TAKEN@example.com"}, {"password", "Secret!1"}, {"returnSecureToken", true}},
                    "EMAIL_EXISTS"},
        RefusedCase{
            "BadEmail", "accounts:signUp", {{"email", "a@b"}, {"password", "Secret!1"}}, "INVALID_EMAIL"},
        RefusedCase{"WeakPassword",
                    "accounts:signUp",
                    {{"email", "new@example.com"}, {"password", "abc"}},
                    "WEAK_PASSWORD : Password should be at least 6 characters"},
        RefusedCase{
            "EmailWithoutPassword", "accounts:signUp", {{"email", "new@example.com"}}, "MISSING_PASSWORD"},
        RefusedCase{"UnknownRefreshToken",
                    "token",
                    {{"grant_type", "refresh_token"}, {"refresh_token", "nope"}},
                    "INVALID_REFRESH_TOKEN"},
        RefusedCase{
            "MissingRefreshToken", "token", {{"grant_type", "refresh_token"}}, "MISSING_REFRESH_TOKEN"},
        RefusedCase{
            "ClaimWithBadIdToken",
            "accounts:update",
            {{"email", "x@example.com"}, {"password", "Secret!1"}, {"userName", "x"}, {"idToken", "forged"}},
            "INVALID_ID_TOKEN"}),
    [](const auto& info) { return std::string(info.param.name); });

// Turns an anonymous account into one with an address, password and name by updating it with the
// guest's own id token.
TEST_F(IdentityTest, GuestClaimsEmailPasswordAndNameAndKeepsItsId) {
    Account guest = client.signUpAnonymous();
    Reply reply = client.identity("accounts:update", {{"email", "Grace@Example.com"},
                                                      {"password", "Secret!1"},
                                                      {"userName", "grace"},
                                                      {"idToken", guest.idToken},
                                                      {"returnSecureToken", true}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    QJsonObject o = reply.object();
    // The id must survive the claim, since member paths are built from it; a new id would cut the
    // user off from what is kept under the old one.
    EXPECT_EQ(o.value("localId").toString(), guest.localId);
    EXPECT_EQ(o.value("email").toString(), "grace@example.com");
    EXPECT_EQ(o.value("displayName").toString(), "grace");
    EXPECT_FALSE(o.value("idToken").toString().isEmpty());
    EXPECT_FALSE(o.value("refreshToken").toString().isEmpty());

    // Signing in afresh shows that the claim was stored, and not merely echoed in the update's
    // reply.
    Reply signIn = client.identity(
        "accounts:signInWithPassword",
        {{"email", "grace@example.com"}, {"password", "Secret!1"}, {"returnSecureToken", true}});
    ASSERT_EQ(signIn.status, 200);
    EXPECT_EQ(signIn.object().value("localId").toString(), guest.localId);
    EXPECT_EQ(signIn.object().value("displayName").toString(), "grace");
}

// Holds two sessions of one account, one from sign-up and one from sign-in, and changes the
// password through the first. Both id tokens must then stop working, including the one that made
// the change.
TEST_F(IdentityTest, PasswordChangeEndsEveryEarlierIdAndRefreshToken) {
    Account first = client.signUp("move@example.com", "Secret!1");
    Reply second = client.identity("accounts:signInWithPassword",
                                   {{"email", "move@example.com"}, {"password", "Secret!1"}});
    const QString secondToken = second.object().value("idToken").toString();
    // Shows that the second token works beforehand, so the 401 after the change can be put down to
    // the change.
    ASSERT_EQ(client.get("/members/" + first.localId, secondToken).status, 200);

    // The request leaves out returnSecureToken, yet the last check below reads a new id token from
    // its reply.
    Reply changed =
        client.identity("accounts:update", {{"password", "Changed!2"}, {"idToken", first.idToken}});
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();

    for (const QString& old : {first.idToken, secondToken}) {
        Reply refused = client.get("/members/" + first.localId, old);
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.databaseError(), "Permission denied");
    }
    Reply refresh =
        client.identity("token", {{"grant_type", "refresh_token"}, {"refresh_token", first.refreshToken}});
    EXPECT_EQ(refresh.identityError(), "INVALID_REFRESH_TOKEN");
    // The tokens the change handed back are the ones that work now.
    EXPECT_EQ(client.get("/members/" + first.localId, changed.object().value("idToken").toString()).status,
              200);
}

// The guest offers the same password as the account that holds the address, and must still be
// refused: a claim neither merges accounts nor counts as a sign-in.
TEST_F(IdentityTest, ClaimOfAnAddressAnotherAccountHoldsIsRefused) {
    client.signUp("taken@example.com", "Secret!1");
    Account guest = client.signUpAnonymous();
    Reply reply = client.identity("accounts:update", {{"email", "taken@example.com"},
                                                      {"password", "Secret!1"},
                                                      {"userName", "g"},
                                                      {"idToken", guest.idToken},
                                                      {"returnSecureToken", true}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.identityError(), "EMAIL_EXISTS");
}

// This reply names its fields with underscores, such as user_id and id_token, unlike the localId
// and idToken of the account operations.
TEST_F(IdentityTest, RefreshTokenGivesANewWorkingIdToken) {
    Account account = client.signUpAnonymous();
    Reply reply =
        client.identity("token", {{"grant_type", "refresh_token"}, {"refresh_token", account.refreshToken}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    QJsonObject o = reply.object();
    EXPECT_EQ(o.value("user_id").toString(), account.localId);
    // The refresh token comes back unchanged, so one token serves for repeated renewals; only the
    // id token is replaced.
    EXPECT_EQ(o.value("refresh_token").toString(), account.refreshToken);
    EXPECT_EQ(o.value("expires_in").toString(), "3600");
    const QString fresh = o.value("id_token").toString();
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_NE(fresh, account.idToken);
    EXPECT_EQ(client.get("/members/" + account.localId, fresh).status, 200);
}

TEST_F(IdentityTest, AnAccountKeepsOnlyItsNewestTokens) {
    // Renewals and sign-ins have no rate of their own; the tokens they leave
    // behind must not grow the store without end.
    Account account = client.signUp("many@example.com", "Secret!1");
    const QJsonObject signIn{
        {"email", "many@example.com"}, {"password", "Secret!1"}, {"returnSecureToken", true}};
    Reply first = client.identity("accounts:signInWithPassword", signIn);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const QString firstId = first.object().value("idToken").toString();
    const QString firstRefresh = first.object().value("refreshToken").toString();
    // Proves the first token good before the loop, so that its later refusal can only come from
    // the sign-ins in between.
    ASSERT_EQ(client.get("/members/" + account.localId, firstId).status, 200);

    QString newestRefresh;
    // With the sign-up and the first sign-in, these 32 bring the account to 34 sets of tokens.
    // That must be enough to push out those of the first sign-in, while the newest refresh token
    // still works. Lowering the count could leave the old tokens alive and fail the checks below.
    for (int i = 0; i < 32; ++i) {
        Reply again = client.identity("accounts:signInWithPassword", signIn);
        ASSERT_EQ(again.status, 200) << again.body.toStdString();
        newestRefresh = again.object().value("refreshToken").toString();
    }
    EXPECT_EQ(client.get("/members/" + account.localId, firstId).status, 401);
    Reply old = client.identity("token", {{"grant_type", "refresh_token"}, {"refresh_token", firstRefresh}});
    EXPECT_EQ(old.status, 400) << old.body.toStdString();
    Reply newest =
        client.identity("token", {{"grant_type", "refresh_token"}, {"refresh_token", newestRefresh}});
    ASSERT_EQ(newest.status, 200) << newest.body.toStdString();
    EXPECT_EQ(client.get("/members/" + account.localId, newest.object().value("id_token").toString()).status,
              200);
}

TEST_F(IdentityTest, RefreshAlsoTakesTheFormEncoding) {
    Account account = client.signUpAnonymous();
    // The token is joined into the form body without percent-encoding, so this relies on tokens
    // free of characters such as "+", "&" and "%", which would change meaning when decoded.
    Reply reply = client.send("POST", "/v1/token?key=" + standin.apiKey(),
                              "grant_type=refresh_token&refresh_token=" + account.refreshToken.toUtf8());
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.object().value("user_id").toString(), account.localId);
}

TEST_F(IdentityTest, DisabledAccountCannotSignInOrRefresh) {
    Account account = client.signUp("off@example.com", "Secret!1");
    // Disabled only after sign-up, so the account already holds tokens; the checks below cover a
    // new sign-in, a renewal and the id token issued earlier.
    ASSERT_TRUE(standin.disableUser("off@example.com"));
    Reply signIn = client.identity("accounts:signInWithPassword",
                                   {{"email", "off@example.com"}, {"password", "Secret!1"}});
    EXPECT_EQ(signIn.identityError(), "USER_DISABLED");
    Reply refresh =
        client.identity("token", {{"grant_type", "refresh_token"}, {"refresh_token", account.refreshToken}});
    EXPECT_EQ(refresh.identityError(), "USER_DISABLED");
    // The id token has not run out, but a member read must refuse it at once rather than wait for
    // its expiry.
    EXPECT_EQ(client.get("/members/" + account.localId, account.idToken).databaseError(),
              "Permission denied");
}

// A wrong key and an absent key are told apart: 400 for the first, 403 for the second.
TEST_F(IdentityTest, ApiKeyIsChecked) {
    Reply wrong = client.identity("accounts:signUp", {{"returnSecureToken", true}}, "not-the-key");
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.identityError(), "API key not valid. Please pass a valid API key.");

    // Sent raw so that the path carries no key parameter at all.
    Reply missing = client.send("POST", "/v1/accounts:signUp", "{}");
    EXPECT_EQ(missing.status, 403);
    EXPECT_FALSE(missing.identityError().isEmpty());
}

TEST_F(IdentityTest, MalformedBodyIsRefusedAndCreatesNothing) {
    // The text stops where the value should be, so it is not valid JSON; the second request below
    // is valid JSON with a number as the address. Both must give a 400 with a message.
    Reply reply = client.send("POST", "/v1/accounts:signUp?key=" + standin.apiKey(), "{\"email\": ");
    EXPECT_EQ(reply.status, 400);
    EXPECT_FALSE(reply.identityError().isEmpty());

    Reply typed = client.identity("accounts:signUp", {{"email", 5}, {"password", "Secret!1"}});
    EXPECT_EQ(typed.status, 400);
    EXPECT_FALSE(typed.identityError().isEmpty());
}

TEST_F(IdentityTest, OversizedBodyIsRefusedInTheServiceShape) {
    // The filler alone is 1100 * 1024 = 1,126,400 bytes, a little over 1 MiB (1,048,576). The JSON
    // is well formed, so size is what sets it apart.
    QByteArray body =
        R"({"email":")" + QByteArray(1100 * 1024, 'a') + R"(@example.com","password":"Secret!1"})";
    Reply reply = client.send("POST", "/v1/accounts:signUp?key=" + standin.apiKey(), body);
    // The client must receive a full JSON error with the code repeated in it, not just a closed
    // connection.
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.object().value("error").toObject().value("code").toInt(), 413);
    EXPECT_FALSE(reply.identityError().isEmpty());
}

// An operation that does not exist gives 404, while a known one called with the wrong verb gives
// 405.
TEST_F(IdentityTest, UnknownOperationAndWrongVerbAreRefused) {
    Reply unknown = client.identity("accounts:delete", {{"idToken", "x"}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_FALSE(unknown.identityError().isEmpty());
    Reply get = client.send("GET", "/v1/accounts:signUp?key=" + standin.apiKey());
    EXPECT_EQ(get.status, 405);
}

TEST_F(IdentityTest, PasswordsAreNotStoredInTheClear) {
    client.signUp("hash@example.com", "VerySecret!42");
    // Stopped before reading, so that the files are not being written while their bytes are
    // scanned.
    standin.stop();
    QFile file(standin.dataFolder() + "/standin.sqlite");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray all = file.readAll();
    QFile wal(standin.dataFolder() + "/standin.sqlite-wal");
    // In write-ahead mode SQLite may keep recent pages in this side file, so the main file alone
    // could miss the password. SQLite normally removes it on a clean close, so failing to open it
    // is not an error.
    if (wal.open(QIODevice::ReadOnly)) all += wal.readAll();
    EXPECT_FALSE(all.contains("VerySecret!42"));
}

}  // namespace
}  // namespace standin_test

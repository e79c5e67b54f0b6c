// Sign-up, claim, sign-in and token refresh against the stand-in.
#include <functional>

#include "CloudFixture.h"

namespace cloud_test {
namespace {

using Accounts = CloudFixture;

// Empty name, address and password ask for an anonymous account. The host hears of it through four
// setters in a fixed order: name, ID, ID token, refresh token.
TEST_F(Accounts, AnonymousSignUpStoresTheAccountAndWritesTheMemberRecord) {
    ASSERT_TRUE(api->RegisterNewUser("", "", ""));
    // Fatal because the lines below index the list.
    ASSERT_EQ(host.setterCalls.size(), 4);
    EXPECT_EQ(host.setterCalls[0], "SetUsername=");
    EXPECT_TRUE(host.setterCalls[1].startsWith("SetUserID="));
    EXPECT_TRUE(host.setterCalls[2].startsWith("SetUserIdToken="));
    EXPECT_TRUE(host.setterCalls[3].startsWith("SetUserRefreshToken="));
    EXPECT_FALSE(host.userId.isEmpty());
    EXPECT_FALSE(host.idToken.isEmpty());
    EXPECT_FALSE(host.refreshToken.isEmpty());

    const auto record = dbObject("/members/" + host.userId);
    ASSERT_TRUE(record);
    // Compares the emitted text, so the order of the members and the empty name count too.
    EXPECT_EQ(record->Emit(), "{\"user\":\"\",\"localId\":\"" + host.userId + "\"}");

    const QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 10);
    // The log shows a password as a star and its length: *0 for none here, *9 for the nine
    // characters used in the tests below.
    EXPECT_EQ(lines[0], "Register(,,*0)");
    EXPECT_EQ(lines[1], "Register account...");
    // Compared by its beginning, as the key after it depends on the settings. The token in the
    // record request further down is cut off in the same way.
    EXPECT_TRUE(lines[2].startsWith("<- 127.0.0.1/v1/accounts:signUp?key="));
    EXPECT_EQ(lines[3], "Registered as user " + host.userId);
    EXPECT_EQ(lines[4], "Success.");
    EXPECT_EQ(lines[5], "Save local member data...");
    EXPECT_EQ(lines[6], "Save member record...");
    EXPECT_TRUE(lines[7].startsWith("<- 127.0.0.1/members/" + host.userId + ".json?auth="));
    EXPECT_EQ(lines[8], "Added member record with local ID " + host.userId);
    EXPECT_EQ(lines[9], "Success.");
    EXPECT_TRUE(boxes->texts().isEmpty());
    // Two values are recorded, as many as there are replies in the log above, and both are false.
    EXPECT_EQ(host.offlineWrites, (std::vector<bool>{false, false}));
}

TEST_F(Accounts, ClaimTurnsTheGuestIntoANamedAccount) {
    FakeCloudHost probe;
    // The probe account is not used again, but making it also sets the password time limit on api,
    // which the claim below relies on. When signUpMember returns false it has already recorded the
    // failure, so a plain return is enough.
    if (!signUpMember(probe, "probe@example.org", "Secret#99", "Probe")) return;
    signUpGuest();
    // Kept because the claim stores the account anew, while the log line below names the guest's
    // ID.
    const QString guestId = host.userId;
    // Puts a session into the member record, so the end of the test can tell a changed name from a
    // record that was overwritten. It also clears the log, which makes the claim's first line
    // number 0.
    book("2031-05-06", "10:00:00", "Draft");
    // The quotes in the name have to survive the JSON of the request, the reply and the record,
    // and they appear unescaped in the log.
    ASSERT_TRUE(api->RegisterClaimUser(guestId, host.idToken, "Mira \"M\"", "mira@example.org", "Secret#99"));
    EXPECT_EQ(host.userName, "Mira \"M\"");
    EXPECT_EQ(host.setterCalls.size(), 4);
    EXPECT_EQ(host.setterCalls[0], "SetUsername=Mira \"M\"");

    const QStringList lines = log.messages();
    EXPECT_EQ(lines[0], "Register(Mira \"M\",mira@example.org,*9)");
    EXPECT_EQ(lines[1], "Claim account " + guestId + "...");
    EXPECT_TRUE(lines.contains("Save local member data..."));
    for (const QString& line : lines) EXPECT_FALSE(line.contains("Secret#99")) << line.toStdString();
    EXPECT_TRUE(boxes->texts().isEmpty());

    // The member record now carries the name, which a later sign-in reads;
    // its other members (the booked session) stay.
    const auto record = dbObject("/members/" + host.userId);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->StringOf("user"), "Mira \"M\"");
    EXPECT_EQ(record->StringOf("localId"), host.userId);
    EXPECT_TRUE(record->ObjectOf("sessions").has_value()) << record->Emit().toStdString();
}

// A failed claim puts its text in LastError and shows no box, unlike a failed sign-in. The account
// in the host must stay the guest's.
TEST_F(Accounts, ClaimOfATakenAddressLeavesTheTextToTheCaller) {
    FakeCloudHost other;
    if (!signUpMember(other, "taken@example.org", "Secret#99", "Other")) return;
    signUpGuest();
    // A copy taken before the call, since the test is about the host not changing.
    const FakeCloudHost before = host;

    EXPECT_FALSE(api->RegisterClaimUser(host.userId, host.idToken, "Mira", "taken@example.org", "Secret#99"));
    EXPECT_EQ(api->LastError(), "Error registering\n\nThis email address already has an account.");
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_TRUE(host.setterCalls.isEmpty());
    EXPECT_EQ(host.userId, before.userId);
}

TEST_F(Accounts, SignUpReplyWithoutIdsOrTokensIsRefused) {
    // Both the kit's connection probe and the sign-up may meet the fault.
    failNext(2, 200, "{\"kind\":\"identitytoolkit#SignupNewUserResponse\"}");
    EXPECT_FALSE(api->RegisterNewUser("", "", ""));
    // If just one of the two faults was used up, the other would still wait for the next request.
    clearFailures();
    EXPECT_TRUE(host.setterCalls.isEmpty());
    // This failure reaches the user through the log's dialog message, and LastError stays empty.
    EXPECT_EQ(log.dialogMessages(), QStringList{"Invalid register response!"});
    EXPECT_EQ(api->LastError(), "");
}

// An address without a password does not lead to a named account. The call ends at the same reply
// check as the test above, and the host is told nothing.
TEST_F(Accounts, SignUpWithOnlyAnAddressIsAnonymousAndFailsTheReplyCheck) {
    EXPECT_FALSE(api->RegisterNewUser("", "someone@example.org", ""));
    EXPECT_TRUE(host.setterCalls.isEmpty());
    EXPECT_EQ(log.dialogMessages(), QStringList{"Invalid register response!"});
}

TEST_F(Accounts, LoginStoresTheAccountWithTheNameFromTheMemberRecord) {
    FakeCloudHost member;
    // The account is made with capitals in its address and signed in to below in lower case, so
    // the match must not depend on case.
    if (!signUpMember(member, "Mira@Example.org", "Secret#99", "Mira")) return;
    // Makes the host a guest, so that the sign-in has another account to replace. It also clears
    // the log that the indexes below count from.
    signUpGuest();

    ASSERT_TRUE(api->Login("mira@example.org", "Secret#99")) << api->LastError().toStdString();
    EXPECT_EQ(host.setterCalls.size(), 4);
    // The name is taken from the member record that signUpMember wrote. The log shows the order:
    // sign in, read the record, then store the account.
    EXPECT_EQ(host.setterCalls[0], "SetUsername=Mira");
    EXPECT_EQ(host.setterCalls[1], "SetUserID=" + member.userId);
    EXPECT_EQ(host.userId, member.userId);
    EXPECT_FALSE(host.idToken.isEmpty());

    const QStringList lines = log.messages();
    EXPECT_EQ(lines[0], "Login(mira@example.org,*9)");
    EXPECT_TRUE(lines[1].startsWith("<- 127.0.0.1/v1/accounts:signInWithPassword?key="));
    EXPECT_EQ(lines[2], "Logged in as user " + member.userId);
    EXPECT_EQ(lines[3], "Success.");
    EXPECT_EQ(lines[4], "Try to get current user's memeber details...");
    EXPECT_TRUE(lines[5].startsWith("<- 127.0.0.1/members/" + member.userId + ".json?auth="));
    EXPECT_EQ(lines[6], "Save local member data...");
    for (const QString& line : lines) EXPECT_FALSE(line.contains("Secret#99"));
}

// A wrong password and an unknown address give one and the same text. It goes both to LastError
// and to a single box, and the guest account stays in place.
TEST_F(Accounts, RefusedLoginShowsTheTranslatedCodeAndKeepsTheAccount) {
    FakeCloudHost member;
    if (!signUpMember(member, "mira@example.org", "Secret#99", "Mira")) return;
    signUpGuest();
    const QString guestId = host.userId;

    const struct {
        const char* email;
        const char* password;
    } cases[] = {{"mira@example.org", "wrong-password"}, {"nobody@example.org", "Secret#99"}};
    for (const auto& c : cases) {
        // The boxes add up over calls, so they are cleared to compare each case with exactly one
        // text.
        boxes->clear();
        EXPECT_FALSE(api->Login(c.email, c.password));
        EXPECT_EQ(api->LastError(), "Error logging in\n\nAccount not found or password incorrect.")
            << c.email;
        EXPECT_EQ(boxes->texts(), QStringList{api->LastError()});
        EXPECT_TRUE(host.setterCalls.isEmpty());
        EXPECT_EQ(host.userId, guestId);
    }
}

// The expected text is a heading for the action, a blank line and the translated code. The box
// column holds the difference between the calls: sign-in shows the text itself, while sign-up and
// claim leave it to the caller.
TEST_F(Accounts, IdentityErrorCodesReachTheMemberTranslated) {
    signUpGuest();
    const QString invalidEmail = "The email entered is not valid, try again.";
    const struct {
        const char* name;
        // The calls take different arguments, so each case wraps its own. The lambdas read the
        // host when they run, not when the table is built.
        std::function<bool()> run;
        QString expected;
        bool box;
    } cases[] = {
        {"sign-up, bad address", [&] { return api->RegisterNewUser("", "not-an-address", "Secret#99"); },
         "Error registering\n\n" + invalidEmail, false},
        {"sign-up, weak password", [&] { return api->RegisterNewUser("", "new@example.org", "abc"); },
         "Error registering\n\nPassword should be at least 6 characters, and have at least one each of an "
         "uppercase "
         "character and symbol.",
         false},
        {"claim, bad address",
         [&] {
             return api->RegisterClaimUser(host.userId, host.idToken, "Mira", "not-an-address", "Secret#99");
         },
         "Error registering\n\n" + invalidEmail, false},
        {"sign-in, bad address", [&] { return api->Login("not-an-address", "Secret#99"); },
         "Error logging in\n\n" + invalidEmail, true},
    };
    for (const auto& c : cases) {
        boxes->clear();
        host.setterCalls.clear();
        EXPECT_FALSE(c.run()) << c.name;
        EXPECT_EQ(api->LastError(), c.expected) << c.name;
        EXPECT_EQ(boxes->texts(), c.box ? QStringList{c.expected} : QStringList{}) << c.name;
        EXPECT_TRUE(host.setterCalls.isEmpty()) << c.name;
    }
}

// A refresh stores the two tokens and leaves name and ID alone, hence two setter calls where a
// sign-in makes four.
TEST_F(Accounts, RefreshReplacesBothTokens) {
    signUpGuest();
    const QString oldId = host.idToken;
    ASSERT_TRUE(api->LoginWithRefreshToken()) << api->LastError().toStdString();
    EXPECT_EQ(host.setterCalls.size(), 2);
    EXPECT_TRUE(host.setterCalls[0].startsWith("SetUserIdToken="));
    EXPECT_TRUE(host.setterCalls[1].startsWith("SetUserRefreshToken="));
    EXPECT_NE(host.idToken, oldId);
    EXPECT_EQ(log.messages().at(0), "LoginWithRefreshToken()");
    EXPECT_TRUE(log.messages().at(1).startsWith("<- 127.0.0.1/v1/token?key="));
    EXPECT_EQ(log.messages().at(2), "Logged in with refresh token as user " + host.userId);

    // The next refresh sends the newest refresh token.
    EXPECT_TRUE(api->LoginWithRefreshToken());
}

// No account is made first, so the host holds no refresh token. The two log lines, with no "<-"
// line among them, show that nothing was sent, and no box appears.
TEST_F(Accounts, RefreshWithoutATokenMakesNoRequest) {
    EXPECT_FALSE(api->LoginWithRefreshToken());
    EXPECT_EQ(log.messages(), (QStringList{"LoginWithRefreshToken()", "No refresh token found"}));
    EXPECT_TRUE(boxes->texts().isEmpty());
}

TEST_F(Accounts, RefreshWithAnUnknownTokenShowsItsFailure) {
    signUpGuest();
    // Written straight into the field and not through the setter, so the list of setter calls is
    // still empty when it is checked below.
    host.refreshToken = "not-a-token";
    EXPECT_FALSE(api->LoginWithRefreshToken());
    EXPECT_EQ(api->LastError(),
              "Error logging in with refresh token\n\nInvalid refresh token. Please log in again manually.");
    EXPECT_EQ(boxes->texts(), QStringList{api->LastError()});
    EXPECT_TRUE(host.setterCalls.isEmpty());
}

}  // namespace
}  // namespace cloud_test

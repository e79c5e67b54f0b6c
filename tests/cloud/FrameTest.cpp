// What every operation shares: connections, failure analysis, the single
// token refresh and the texts the member sees.
#include <QUrl>

#include "CloudFixture.h"

namespace cloud_test {
namespace {

using Frame = CloudFixture;

const QString kDate = "2031-03-10";
const QString kTime = "09:00:00";

TEST_F(Frame, UnreachableDatabaseSetsOfflineAndShowsTheConnectionBox) {
    signUpGuest();
    breakDatabase();
    EXPECT_EQ(api->GetSessionDetails(kDate, kTime), nullptr);
    EXPECT_TRUE(host.offline);
    EXPECT_EQ(boxes->texts(),
              QStringList{"Error establishing DB connection for getting session details:\n\n"
                          "Please check your DNS settings and internet connection and try again."});
    // A failed connection shows its box but leaves LastError empty; callers learn of it from
    // LastStatus, which is then NotConnected.
    EXPECT_EQ(api->LastError(), "");
    EXPECT_EQ(linesStartingWith("Error establishing DB connection for getting session details: "), 1);
}

TEST_F(Frame, UnreachableIdentityServiceUsesTheAuthTypeWord) {
    breakIdentity();
    EXPECT_FALSE(api->Login("mira@example.org", "Secret#99"));
    EXPECT_EQ(boxes->texts(),
              QStringList{"Error establishing auth connection for logging in:\n\n"
                          "Please check your DNS settings and internet connection and try again."});
    EXPECT_TRUE(host.offline);
    EXPECT_EQ(api->LastError(), "");
}

TEST_F(Frame, ASuccessfulSharedConnectionClearsOffline) {
    signUpGuest();
    // Set by hand, so that only the call below can have cleared it. The null result would not tell
    // a missing slot from a failed connection; the flag and the log line do.
    host.offline = true;
    EXPECT_EQ(api->GetSessionDetails(kDate, kTime), nullptr);  // no slot there
    EXPECT_FALSE(host.offline);
    EXPECT_TRUE(log.contains("Session details not found"));
}

TEST_F(Frame, NestedCallOfTheBusyConnectionFailsSilently) {
    signUpGuest();
    breakDatabase();
    cloud::SessionListPtr nestedSessions;
    bool nestedRefresh = false;
    // The callback has to be in place before the outer call. It runs while that call's box is
    // open, so GetSessions meets a database connection that is still in use.
    boxes->whileNextBoxOpen([&] {
        nestedSessions = api->GetSessions();
        // The identity connection has its own flag and still works.
        nestedRefresh = api->LoginWithRefreshToken();
    });
    EXPECT_EQ(api->GetSessionDetails(kDate, kTime), nullptr);

    // The nested call gives an empty list, not null. The one box and the one log line counted
    // below belong to the outer call.
    ASSERT_TRUE(nestedSessions);
    EXPECT_TRUE(nestedSessions->empty());
    EXPECT_TRUE(nestedRefresh);
    EXPECT_EQ(boxes->texts().size(), 1);
    EXPECT_EQ(linesStartingWith("Error establishing DB connection"), 1);
    EXPECT_EQ(api->LastError(), "");
}

TEST_F(Frame, DirectConnectionFailureIsLoggedWithTheDialogOnly) {
    signUpGuest();
    // Drops whatever signing up wrote, so the check for an empty vector below covers JoinSession
    // alone.
    host.offlineWrites.clear();
    breakDatabase();
    // The third argument is the date and time joined by T, here 2031-03-10T09:00:00.
    EXPECT_FALSE(api->JoinSession(kDate, kTime, kDate + "T" + kTime, true));
    EXPECT_EQ(log.dialogMessages().size(), 1);
    EXPECT_FALSE(log.dialogMessages().value(0).isEmpty());
    EXPECT_TRUE(boxes->texts().isEmpty());  // the engine's log writer shows the dialog
    EXPECT_TRUE(host.offlineWrites.empty());
    EXPECT_EQ(host.timerWindowShown, 0);
    EXPECT_EQ(api->LastError(), "");
}

TEST_F(Frame, LastStatusSaysHowTheCallEndedWithoutReadingTheText) {
    signUpGuest();
    // Null with status Ok means that the slot does not exist. The status, not the pointer,
    // separates this from a failure.
    EXPECT_EQ(api->GetSessionDetails(kDate, kTime), nullptr);  // no slot there: no failure
    EXPECT_EQ(api->LastStatus(), cloud::CallStatus::Ok);

    failNext(2, 403, R"({"error" : "Permission denied"})");
    EXPECT_EQ(api->GetSessionDetails(kDate, kTime), nullptr);
    clearFailures();
    EXPECT_EQ(api->LastStatus(), cloud::CallStatus::Refused);

    // February has no 30th, so the date itself is turned down, with the same status as the 403
    // above.
    EXPECT_EQ(api->GetSessionDetails("2031-02-30", kTime), nullptr);  // refused before any request
    EXPECT_EQ(api->LastStatus(), cloud::CallStatus::Refused);

    failNext(2, 200, "{}");  // a sign-in answer without an account
    EXPECT_FALSE(api->Login("mira@example.org", "Secret#99"));
    clearFailures();
    EXPECT_EQ(api->LastStatus(), cloud::CallStatus::InvalidReply);
    EXPECT_EQ(api->LastError(), "");

    breakDatabase();
    EXPECT_TRUE(api->GetSessions()->empty());
    EXPECT_EQ(api->LastStatus(), cloud::CallStatus::NotConnected);
    EXPECT_FALSE(api->SendMessage(kDate, kTime, 3));  // the direct connection too
    EXPECT_EQ(api->LastStatus(), cloud::CallStatus::NotConnected);
}

// Each row pairs a reply with the explanation expected after the heading. A message found in an
// error member is translated when it holds a known key, as EMAIL_NOT_FOUND does, and otherwise
// shown as it is, like Permission denied. A body without an error member is shown whole.
TEST_F(Frame, AnyStatusButTwoHundredIsAFailure) {
    signUpGuest();
    const struct {
        int status;
        QString body;
        QString explanation;
    } cases[] = {
        {201, "{}", "{}"},
        {204, "", ""},  // a 204 reply carries no body
        {500, "Internal <b>oops</b>", "Internal <b>oops</b>"},
        {400, R"({"error":{"code":400,"message":"EMAIL_NOT_FOUND"}})",
         "Account not found or password incorrect."},
        {401, R"({"error" : "Permission denied"})", "Permission denied"},
        {400, R"({"detail":"no error member"})", R"({"detail":"no error member"})"},
    };
    for (const auto& c : cases) {
        boxes->clear();
        log.clear();
        // The kit's connection probe may meet the first of the two.
        failNext(2, c.status, c.body);
        EXPECT_EQ(api->GetSessionDetails(kDate, kTime), nullptr) << c.status;
        // A failure left over from this row would otherwise hit the first request of the next one.
        clearFailures();
        const QString expected = "Error getting session details\n\n" + c.explanation;
        EXPECT_EQ(api->LastError(), expected) << c.status;
        EXPECT_EQ(boxes->texts(), QStringList{expected}) << c.status;
        EXPECT_TRUE(log.contains("Failed.")) << c.status;
    }
}

TEST_F(Frame, ARequestWithoutReplyLogsTheKitErrorAndShowsAnEmptyExplanation) {
    signUpGuest();
    api = std::make_unique<cloud::Quorvane_API>(host);  // with the product's own idle limit
    stallNext(2, 2500);                                 // longer than the 1000 ms idle limit
    EXPECT_EQ(api->GetSessionDetails(kDate, kTime), nullptr);
    // Ends any stall not used up by the call above.
    stallNext(0, 0);
    // With no reply there is no body to explain the failure, so the text stops after the heading
    // and its two line breaks.
    EXPECT_EQ(api->LastError(), "Error getting session details\n\n");
    EXPECT_EQ(
        linesStartingWith("Bad response getting session details\n\nThe following information may help debug "
                          "the issue. You might find more information in the application log.\n\n"),
        1);
}

TEST_F(Frame, ExpiredTokenIsRenewedOnceAndTheRequestRepeated) {
    signUpGuest();
    book(kDate, kTime, "Write");
    // Copied before the call, because the refresh overwrites host.idToken.
    const QString oldToken = host.idToken;
    expireTokens();

    const auto details = api->GetSessionDetails(kDate, kTime);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->MembersHere.size(), 1u);
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_NE(host.idToken, oldToken);
    EXPECT_EQ(linesStartingWith("-- Auth token expired, retrying auth"), 1);
    EXPECT_EQ(linesStartingWith("LoginWithRefreshToken()"), 1);
    EXPECT_EQ(linesStartingWith("Error establishing"), 0);
    const QString path = "<- 127.0.0.1/sessions/" + kDate + "/" + kTime + ".json?auth=";
    // One line is the request with the expired token, the other its repeat. The prefix stops
    // before the token, so it matches both.
    EXPECT_EQ(linesStartingWith(path), 2);
    // contains() compares whole lines, so this proves that a request carried the renewed token,
    // percent-encoded as in the address.
    EXPECT_TRUE(log.contains(path + QUrl::toPercentEncoding(host.idToken)));
}

// LeaveSession reports the expired token straight away: no refresh is logged, and the service's
// text reaches the member untranslated.
TEST_F(Frame, ExpiredTokenIsFinalAtOnceForANonRetryingOperation) {
    signUpGuest();
    book(kDate, kTime, "Write");
    expireTokens();
    EXPECT_FALSE(api->LeaveSession(kDate, kTime, kDate + "T" + kTime));
    EXPECT_EQ(api->LastError(), "Error leaving session\n\nAuth token is expired");
    EXPECT_EQ(boxes->texts(), QStringList{api->LastError()});
    EXPECT_EQ(linesStartingWith("-- Auth token expired"), 0);
    EXPECT_EQ(linesStartingWith("LoginWithRefreshToken()"), 0);
}

TEST_F(Frame, AFailedRefreshStillRepeatsTheRequestOnce) {
    signUpGuest();
    // Twenty failures are enough to cover the request, the refresh and the repeat, connection
    // probes included. The capitals show that the expiry text is recognized whatever its letter
    // case.
    failNext(20, 401, R"({"error" : "AUTH TOKEN IS EXPIRED"})");
    EXPECT_EQ(api->GetSessionDetails(kDate, kTime), nullptr);
    clearFailures();
    // The refresh fails first and shows its own box; the repeated request then fails with the
    // second. Its answer again says expired, yet no third request follows.
    EXPECT_EQ(boxes->texts(), (QStringList{"Error logging in with refresh token\n\nAUTH TOKEN IS EXPIRED",
                                           "Error getting session details\n\nAUTH TOKEN IS EXPIRED"}));
    EXPECT_EQ(linesStartingWith("-- Auth token expired, retrying auth"), 1);
    EXPECT_EQ(linesStartingWith("<- 127.0.0.1/sessions/"), 2);
}

TEST_F(Frame, TheTokenCannotChangeTheQuery) {
    signUpGuest();
    // Unencoded, the & would start a second query parameter and the # would end the query. They
    // must arrive as %26 and %23, and the = as %3D.
    host.idToken = "abc&print=pretty#x";
    EXPECT_EQ(api->GetSessionDetails(kDate, kTime), nullptr);
    EXPECT_EQ(linesStartingWith("<- 127.0.0.1/sessions/" + kDate + "/" + kTime +
                                ".json?auth=abc%26print%3Dpretty%23x"),
              1);
    // Permission denied is not the expiry text, so no refresh is tried and the request is logged
    // just once.
    EXPECT_EQ(api->LastError(), "Error getting session details\n\nPermission denied");
}

}  // namespace
}  // namespace cloud_test

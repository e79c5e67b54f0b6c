// The reads a start makes ahead are the very reads its operations make.
#include <thread>

#include "CloudFixture.h"
#include "FakeClock.h"
#include "cloud/StartupReads.h"
#include "kits/ReadAhead.h"

namespace cloud_test {
namespace {

// The bookings below spell this same day as text, so changing it means changing every "2031-03-10"
// string as well.
const QDate kToday(2031, 3, 10);

class StartupReads : public CloudFixture {
protected:
    // Read-ahead is reached through static calls, outside the fixture's own members, so it has to
    // be stopped by hand between tests.
    void TearDown() override { kits::ReadAhead::stopAll(); }

    // Ten o'clock puts the 11:00 booking one hour ahead on the same day.
    testing_support::FakeClock clock{QDateTime(kToday, QTime(10, 0), Qt::LocalTime)};
};

TEST_F(StartupReads, TheOperationsTakeTheRepliesReadAhead) {
    signUpGuest();
    book("2031-03-10", "11:00:00", "read ahead");
    cloud::readAheadStartupReads(host.userId, host.idToken, kToday);
    // Once the reads are in, the service refuses everything: only replies
    // read ahead can still succeed.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The count is set far above the three operations below, so the failures do not run out while
    // they are being checked.
    failNext(50, 503, R"({"error":"unavailable"})");

    EXPECT_TRUE(api->GetBotDetails()) << api->LastError().toStdString();
    const auto sessions = api->GetSessions();
    ASSERT_EQ(sessions->size(), 1u) << api->LastError().toStdString();
    EXPECT_EQ(sessions->front()->ID, "2031-03-10T11:00:00");
    const auto hours = api->GetPublicSessions("2031-03-10");
    ASSERT_TRUE(hours) << api->LastError().toStdString();
    // The reply is keyed by the hour as a number: the booking at 11:00:00 is found under 11.
    EXPECT_EQ(hours->count(11), 1u);
    EXPECT_TRUE(boxes->texts().isEmpty()) << boxes->texts().join(" | ").toStdString();
    clearFailures();
}

TEST_F(StartupReads, AnExpiredTokenReadAheadIsRenewedAndAskedAgain) {
    signUpGuest();
    book("2031-03-10", "11:00:00", "read ahead");
    // Tokens must expire before the read-ahead, so that the requests sent ahead carry a stale
    // token. GetSessions then has to notice that, renew the token and ask again.
    expireTokens();
    cloud::readAheadStartupReads(host.userId, host.idToken, kToday);

    const auto sessions = api->GetSessions();
    ASSERT_EQ(sessions->size(), 1u) << api->LastError().toStdString();
    EXPECT_TRUE(log.contains("-- Auth token expired, retrying auth"));
    EXPECT_TRUE(boxes->texts().isEmpty()) << boxes->texts().join(" | ").toStdString();
}

}  // namespace
}  // namespace cloud_test

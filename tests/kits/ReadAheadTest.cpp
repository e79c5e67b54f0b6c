/*
 * Checks that a RestClient can take over the connect outcome and the replies that ReadAhead
 * fetched in the background, and that it asks the service itself when they do not fit. A reply
 * reads the same whichever way it came, so the tests tell the two apart by the requests the
 * loopback server counted: "HEAD /" for each connect and "GET ..." for each fetch. The counts are
 * written on the server's threads and read on the test's, under one mutex. Read-aheads are started
 * and stopped through static calls, so each test has to stop its own before the next one begins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "LoopbackSockets.h"
#include "QStringPrinter.h"
#include "TestHttpServer.h"
#include "kits/ReadAhead.h"
#include "kits/RestClient.h"

using kits::ReadAhead;
using kits::RestClient;
using namespace std::chrono_literals;

namespace {

constexpr int kConnectMs = 5000;
constexpr int kIdleMs = 5000;

// A plain-HTTP service that counts what reaches it, by "METHOD target".
class ReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = http_.server();
        const auto count = [this](const httplib::Request& request) {
            const std::lock_guard lock(mutex_);
            // The target includes the query, so /echo?n=1 and /echo?n=2 are counted apart.
            ++hits_[request.method + " " + request.target];
        };
        // Also answers HEAD, which httplib passes to the GET handlers, and that is how a connect
        // probe arrives. The 404 shows that any answer proves the connection, whatever its status.
        server.Get("/", [count](const httplib::Request& request, httplib::Response& response) {
            count(request);
            response.status = 404;
        });
        // The reply names the method and target it was made for, so one handed to the wrong
        // request would be noticed.
        const auto echo = [count](const httplib::Request& request, httplib::Response& response) {
            count(request);
            response.set_content(request.method + "|" + request.target, "text/plain");
        };
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Get(R"(/status/(\d+))", [count](const httplib::Request& request, httplib::Response& response) {
            count(request);
            response.status = std::stoi(request.matches[1]);
            response.set_content(R"({"error":"Auth token is expired"})", "application/json");
        });
        // Counts the request before it waits, so a test can see that the read is under way. It
        // holds the answer for up to 300 * 10 ms = 3 s, or until releaseSlow_ is set.
        server.Get("/slow", [count, this](const httplib::Request& request, httplib::Response& response) {
            count(request);
            for (int i = 0; i < 300 && !releaseSlow_; ++i) std::this_thread::sleep_for(10ms);
            response.set_content("late", "text/plain");
        });
        http_.start();
    }

    void TearDown() override {
        // Set first, so that a handler still waiting in /slow returns and does not hold up the
        // server's end.
        releaseSlow_ = true;
        ReadAhead::stopAll();
    }

    kits::ServiceEndpoint endpoint() const { return {QStringLiteral("127.0.0.1"), http_.port(), false}; }

    void readAhead(const QStringList& paths, int unusedAfterMs = ReadAhead::kUnusedAfterMs) {
        ReadAhead::start(endpoint(), paths, kConnectMs, kIdleMs, unusedAfterMs);
    }

    void connect(RestClient& client, bool autoReconnect = true) {
        // A failed ASSERT leaves this helper only; the calling test carries on and reports its own
        // failures too.
        ASSERT_TRUE(client.Connect(QStringLiteral("127.0.0.1"), http_.port(), false, autoReconnect))
            << client.LastErrorText();
    }

    int hits(const std::string& request) {
        const std::lock_guard lock(mutex_);
        // A request that has not been seen gets a new entry of 0, which is why this method cannot
        // be const.
        return hits_[request];
    }

    // Hits counted once count have arrived, or after two seconds.
    int hitsOnceThere(const std::string& request, int count) {
        // The read-ahead runs in the background, so its requests may reach the server after the
        // client's. The count returned may exceed the one waited for, and then the caller's
        // comparison fails.
        const auto giveUp = std::chrono::steady_clock::now() + 2s;
        while (hits(request) < count && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        return hits(request);
    }

    TestHttpServer http_;
    std::mutex mutex_;
    std::map<std::string, int> hits_;
    std::atomic<bool> releaseSlow_{false};
};

TEST_F(ReadAheadTest, AGetReadAheadIsAnsweredWithoutAskingTheServiceAgain) {
    readAhead({QStringLiteral("/echo?n=1")});
    RestClient client;
    connect(client);
    EXPECT_EQ(client.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/echo?n=1")), "GET|/echo?n=1");
    EXPECT_TRUE(client.LastMethodSuccess());
    EXPECT_EQ(client.ResponseStatusCode(), 200);
    EXPECT_EQ(client.ResponseStatusText(), "OK");
    // One connection probe and one GET in all: the read-ahead's.
    EXPECT_EQ(hits("HEAD /"), 1);
    EXPECT_EQ(hits("GET /echo?n=1"), 1);
}

TEST_F(ReadAheadTest, AReplyIsHandedOutOnce) {
    readAhead({QStringLiteral("/echo?n=1")});
    RestClient first;
    connect(first);
    first.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/echo?n=1"));
    RestClient second;
    connect(second);
    EXPECT_EQ(second.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/echo?n=1")), "GET|/echo?n=1");
    // One from the read-ahead, which the first client used up, and one from the second client,
    // which also had to connect for itself.
    EXPECT_EQ(hits("GET /echo?n=1"), 2);
    EXPECT_EQ(hits("HEAD /"), 2);
}

TEST_F(ReadAheadTest, AnErrorStatusIsHandedOutAsTheServiceGaveIt) {
    readAhead({QStringLiteral("/status/401")});
    RestClient client;
    connect(client);
    EXPECT_EQ(client.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/status/401")),
              R"({"error":"Auth token is expired"})");
    // Success means that a reply arrived; an error status does not make the call fail.
    EXPECT_TRUE(client.LastMethodSuccess());
    EXPECT_EQ(client.ResponseStatusCode(), 401);
    EXPECT_EQ(client.ResponseStatusText(), "Unauthorized");
}

// A client that took a read-ahead's connect outcome opens its own
// connection for anything else, even without automatic reconnection.
class ReadAheadOtherRequestTest : public ReadAheadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadAheadOtherRequestTest, GoesOverAConnectionOfItsOwn) {
    readAhead({QStringLiteral("/echo?n=1")});
    RestClient client;
    connect(client, /*autoReconnect=*/GetParam());
    // Same target as the GET read ahead, but another method, so that reply must not be used. The
    // GET below differs in its query alone and must not get it either.
    EXPECT_EQ(
        client.FullRequestString(QStringLiteral("POST"), QStringLiteral("/echo?n=1"), QStringLiteral("{}")),
        "POST|/echo?n=1")
        << client.LastErrorText();
    EXPECT_EQ(client.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/echo?n=2")), "GET|/echo?n=2")
        << client.LastErrorText();
    EXPECT_EQ(hits("POST /echo?n=1"), 1);
    EXPECT_EQ(hits("GET /echo?n=2"), 1);
}

// Runs the test without and with automatic reconnection.
INSTANTIATE_TEST_SUITE_P(AutoReconnect, ReadAheadOtherRequestTest, ::testing::Bool());

TEST_F(ReadAheadTest, OtherTrustedRootsConnectForThemselves) {
    readAhead({QStringLiteral("/echo?n=1")});
    RestClient client;
    // Set before connecting, as the roots decide whether the read-ahead's connect may stand in for
    // the client's. That holds even here, over plain HTTP, where the missing file itself does no
    // harm.
    client.SetCaFile(QStringLiteral("/nonexistent/other-roots.pem"));
    connect(client);
    client.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/echo?n=1"));
    // Both sides connect and ask, in no fixed order, so the counts are waited for.
    EXPECT_EQ(hitsOnceThere("HEAD /", 2), 2);
    EXPECT_EQ(hitsOnceThere("GET /echo?n=1", 2), 2);
}

TEST_F(ReadAheadTest, AnUnusedReplyIsDroppedWhenItsTimeIsUp) {
    readAhead({QStringLiteral("/echo?n=1")}, /*unusedAfterMs=*/0);
    // With a lifetime of 0 ms, a short sleep is enough for the time to be up.
    std::this_thread::sleep_for(5ms);
    RestClient client;
    connect(client);
    client.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/echo?n=1"));
    EXPECT_EQ(hitsOnceThere("GET /echo?n=1", 2), 2);
}

TEST_F(ReadAheadTest, AnOldConnectNoLongerStandsForANewOne) {
    readAhead({QStringLiteral("/echo?n=1")});
    // The GET follows the connect, so once it is counted the connect has been made, and after the
    // sleep it is at least 2.1 s old.
    ASSERT_EQ(hitsOnceThere("GET /echo?n=1", 1), 1);
    std::this_thread::sleep_for(2100ms);
    RestClient client;
    connect(client);
    EXPECT_EQ(hits("HEAD /"), 2);  // connected for itself
    // Without a borrowed connect it asks the service, reply read ahead or not.
    client.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/echo?n=1"));
    EXPECT_EQ(hits("GET /echo?n=1"), 2);
}

TEST_F(ReadAheadTest, AFailedConnectIsReportedOnceThenTriedAgain) {
    // Nothing listens on this port, so both the read-ahead and the clients fail to connect.
    const int deadPort = testing_support::unusedLoopbackPort();
    ReadAhead::start({QStringLiteral("127.0.0.1"), deadPort, false}, {QStringLiteral("/echo")}, kConnectMs,
                     kIdleMs);
    RestClient first;
    EXPECT_FALSE(first.Connect(QStringLiteral("127.0.0.1"), deadPort, false, true));
    EXPECT_TRUE(first.LastErrorText().startsWith(
        QStringLiteral("Connect on http://127.0.0.1:%1 failed: ").arg(deadPort)))
        << first.LastErrorText();

    // The first client has taken the read-ahead's failure. This one gets an error of the same
    // form, so callers need not know where an outcome came from.
    RestClient second;
    EXPECT_FALSE(second.Connect(QStringLiteral("127.0.0.1"), deadPort, false, true));
    EXPECT_TRUE(second.LastErrorText().startsWith(
        QStringLiteral("Connect on http://127.0.0.1:%1 failed: ").arg(deadPort)))
        << second.LastErrorText();
}

TEST_F(ReadAheadTest, StopAllEndsAReadUnderWayAtOnce) {
    readAhead({QStringLiteral("/slow")});
    while (hits("GET /slow") == 0) std::this_thread::sleep_for(1ms);
    // The clock starts once the server has counted the request, so the read is truly waiting for
    // its answer. The handler would hold it for up to 3 s, so ending within 1 s means it was
    // broken off.
    const auto started = std::chrono::steady_clock::now();
    ReadAhead::stopAll();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

    // Nothing of it is left to be handed out.
    releaseSlow_ = true;
    RestClient client;
    connect(client);
    EXPECT_EQ(client.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/slow")), "late");
    // The read that was stopped and the client's own.
    EXPECT_EQ(hits("GET /slow"), 2);
}

TEST_F(ReadAheadTest, AServedReplyStillKeepsToTheClientsSizeLimit) {
    readAhead({QStringLiteral("/echo?padding=0123456789")});
    RestClient client;
    // The reply, "GET|/echo?padding=0123456789", has 28 bytes. The read-ahead was not told this
    // client's limit, so it has to be applied when the reply is handed over.
    client.SetLargestReplyBytes(10);
    connect(client);
    EXPECT_EQ(client.FullRequestNoBody(QStringLiteral("GET"), QStringLiteral("/echo?padding=0123456789")),
              "");
    EXPECT_FALSE(client.LastMethodSuccess());
    EXPECT_TRUE(client.LastErrorText().contains(QStringLiteral("larger than 10 bytes")))
        << client.LastErrorText();
}

}  // namespace

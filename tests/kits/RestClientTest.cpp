/*
 * Exercises a REST client over real loopback sockets: statuses, bodies, connection reuse, reply
 * limits, time-outs and cancellation. One fixture answers at once and notes the client port of
 * requests to "/" and "/echo", which lets tests tell a reused connection from a new one. The other
 * fixture serves replies that stall or trickle, against an idle limit set right after connecting.
 * Both register their routes before starting the server and answer "/" with 404 for the probe that
 * Connect sends. Tests without a fixture cover settings and connects that must fail. Handlers run
 * while the test thread waits on the client, so state they share with it needs a lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "EventWait.h"
#include "LoopbackSockets.h"
#include "QStringPrinter.h"
#include "SilentHandshake.h"
#include "TestHttpServer.h"
#include "kits/NetworkPolicy.h"
#include "kits/RestClient.h"

using kits::RestClient;
using namespace std::chrono_literals;

namespace {

// The connect probe asks for "/", so a connected client has already added one entry to
// clientPorts_ before a test sends its first request. Port counts in the tests include that entry.
class RestClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = http_.server();
        // A 404 here still has to count as a successful Connect: the probe needs an answer, not a
        // good status.
        server.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
            recordPort(request);
            response.status = 404;
        });
        // The number in the path becomes both the status and part of the body: /status/404 gives
        // 404 with {"error":"status 404"}. The query is not part of the match, so "?auth=x" may
        // follow. These requests are not added to clientPorts_.
        server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content("{\"error\":\"status " + request.matches[1].str() + "\"}",
                                 "application/json");
        });
        // Sends back what arrived as method|target|content type|body. The target keeps the query,
        // and a missing header reads as empty, so a plain GET of /echo gives "GET|/echo||".
        const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            recordPort(request);
            response.set_content(request.method + "|" + request.target + "|" +
                                     request.get_header_value("Content-Type") + "|" + request.body,
                                 "text/plain; charset=utf-8");
        };
        server.Get(R"(/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "text/plain");
        });
        // The length is given because the data holds a zero byte: without it the string would end
        // after 10 of the 12 bytes.
        server.Get("/picture", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string("\x89PNG\r\n\x1a\n\xff\xfe\x00\x80", 12), "image/png");
        });
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Patch("/echo", echo);
        server.Delete("/echo", echo);
        http_.start();
    }

    // Called from the server's handlers while the test thread may be reading the list, hence the
    // lock.
    void recordPort(const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        clientPorts_.push_back(request.remote_port);
    }
    // Returns a copy taken under the lock, so a test can index it freely while handlers may still
    // append.
    std::vector<int> clientPorts() {
        std::lock_guard lock(mutex_);
        return clientPorts_;
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // with an unconnected client.
    void connect(RestClient& client, bool autoReconnect = true) {
        ASSERT_TRUE(client.Connect("127.0.0.1", http_.port(), false, autoReconnect))
            << client.LastErrorText();
    }

    // The server closes a connection idle longer than its keep-alive time;
    // the client's end then waits in CLOSE_WAIT.
    void waitUntilTheServerClosedTheConnection() {
        // Needs at least one recorded request, which the connect probe provides. The last entry
        // belongs to the connection used most recently, the one expected to go idle.
        const std::vector<int> ports = clientPorts();
        ASSERT_FALSE(ports.empty());
        const int clientPort = ports.back();
        const int serverPort = http_.port();
        // Captures the ports by value and asks for the state afresh at each call, so it serves
        // both the polling condition and the message shown when the wait fails.
        const auto state = [clientPort, serverPort] {
            return testing_support::loopbackConnectionState(clientPort, serverPort);
        };
        EXPECT_TRUE(testing_support::waitFor(
            "the server to close the idle connection", [state] { return state() == "CLOSE_WAIT"; },
            testing_support::kEventWaitMs, [state] { return "the connection is " + state(); }));
    }

    // Guards clientPorts_.
    std::mutex mutex_;
    std::vector<int> clientPorts_;
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer http_;
};

}  // namespace

// Success means that a complete reply came, whatever its status: a 500 still returns its body and
// leaves the error text empty. Callers have to look at the status code themselves.
TEST_F(RestClientTest, ReturnsTheBodyForEveryStatus) {
    const struct {
        int status;
        const char* text;
    } cases[] = {{200, "OK"},           {201, "Created"},   {400, "Bad Request"},
                 {401, "Unauthorized"}, {404, "Not Found"}, {500, "Internal Server Error"}};
    RestClient client;
    connect(client);
    for (const auto& c : cases) {
        const QString reply =
            client.FullRequestNoBody("GET", QStringLiteral("/status/%1?auth=x").arg(c.status));
        EXPECT_TRUE(client.LastMethodSuccess()) << c.status;
        EXPECT_EQ(client.ResponseStatusCode(), c.status);
        EXPECT_EQ(client.ResponseStatusText(), c.text) << c.status;
        EXPECT_EQ(reply, QStringLiteral("{\"error\":\"status %1\"}").arg(c.status));
        EXPECT_EQ(client.LastErrorText(), "");
    }
}

// An empty string is also what a failed request returns, so only LastMethodSuccess tells a 204
// from a failure.
TEST_F(RestClientTest, NoContentGivesAnEmptyBody) {
    RestClient client;
    connect(client);
    EXPECT_EQ(client.FullRequestNoBody("GET", "/status/204"), "");
    EXPECT_TRUE(client.LastMethodSuccess());
    EXPECT_EQ(client.ResponseStatusCode(), 204);
    EXPECT_EQ(client.ResponseStatusText(), "No Content");
}

TEST_F(RestClientTest, SendsVerbPathQueryAndJsonBody) {
    RestClient client;
    connect(client);
    // A request without a body must carry no content type, even for POST, while "{}" is a body and
    // gets the JSON type. The lower-case "delete" must reach the server as "DELETE".
    const struct {
        const char* verb;
        const char* body;  // nullptr: no body
        const char* expected;
    } cases[] = {
        {"GET", nullptr, "GET|/echo?auth=a.b-c_d||"},
        {"DELETE", nullptr, "DELETE|/echo?auth=a.b-c_d||"},
        {"PUT", R"({"joined":"1"})", R"(PUT|/echo?auth=a.b-c_d|application/json|{"joined":"1"})"},
        {"POST", R"({"a":true})", R"(POST|/echo?auth=a.b-c_d|application/json|{"a":true})"},
        {"PATCH", "{}", "PATCH|/echo?auth=a.b-c_d|application/json|{}"},
        {"POST", nullptr, "POST|/echo?auth=a.b-c_d||"},
        {"delete", "{}", "DELETE|/echo?auth=a.b-c_d|application/json|{}"},
    };
    // One client runs all the cases in order, so leftovers would show: the POST without a body
    // follows a PATCH with one and must still arrive with an empty type and body.
    for (const auto& c : cases) {
        const QString reply = c.body ? client.FullRequestString(c.verb, "/echo?auth=a.b-c_d", c.body)
                                     : client.FullRequestNoBody(c.verb, "/echo?auth=a.b-c_d");
        EXPECT_TRUE(client.LastMethodSuccess()) << c.verb << client.LastErrorText();
        EXPECT_EQ(reply, c.expected) << c.verb;
    }
}

TEST_F(RestClientTest, CarriesUnicodeAsUtf8BothWays) {
    RestClient client;
    connect(client);
    // The characters take two, three and four bytes in UTF-8, and the last is a surrogate pair in
    // a QString, so a conversion through a narrower encoding or one unit at a time would change
    // the text.
    const QString task = QString::fromUtf8(R"({"task":"Grüße ✓ 😀"})");
    EXPECT_EQ(client.FullRequestString("PUT", "/echo", task), "PUT|/echo|application/json|" + task);
}

TEST_F(RestClientTest, BytesComeAsTheyCameAndTheTextReadsStayText) {
    RestClient client;
    connect(client);
    // Bytes such as 0xff are not valid UTF-8 and would not survive a conversion to text and back;
    // the explicit length again keeps the zero byte.
    EXPECT_EQ(client.FullRequestBytes("GET", "/picture"),
              QByteArray("\x89PNG\r\n\x1a\n\xff\xfe\x00\x80", 12));
    EXPECT_EQ(client.ResponseStatusCode(), 200);
    // A text read on the same client right after a byte read must be unaffected by it.
    EXPECT_EQ(client.FullRequestNoBody("GET", "/echo"), "GET|/echo||");
    // Byte reads treat an error status as text reads do: the body is still returned, with the
    // status set.
    EXPECT_TRUE(client.FullRequestBytes("GET", "/status/404").startsWith("{\"error\""));
    EXPECT_EQ(client.ResponseStatusCode(), 404);
}

// A given type replaces the JSON default, and the body goes out as it is, with no form encoding
// applied to "=" or "&".
TEST_F(RestClientTest, SendsAGivenContentType) {
    RestClient client;
    connect(client);
    EXPECT_EQ(client.FullRequestString("POST", "/echo", "v=1&t=event", "application/x-www-form-urlencoded"),
              "POST|/echo|application/x-www-form-urlencoded|v=1&t=event");
}

TEST_F(RestClientTest, HostIsTheConnectedName) {
    RestClient client;
    EXPECT_EQ(client.Host(), "");
    connect(client);
    EXPECT_EQ(client.Host(), "127.0.0.1");
    EXPECT_TRUE(client.LastMethodSuccess());
}

// A TCP connection keeps its client port for life, so equal ports for the probe and both requests
// mean that one connection carried all three.
TEST_F(RestClientTest, FirstRequestReusesTheConnectConnection) {
    RestClient client;
    connect(client);
    client.FullRequestNoBody("GET", "/echo");
    client.FullRequestNoBody("GET", "/echo");
    const std::vector<int> ports = clientPorts();
    ASSERT_EQ(ports.size(), 3u);  // the connect probe and two requests
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_EQ(ports[2], ports[0]);
}

TEST_F(RestClientTest, ReconnectsAfterTheServerDroppedTheConnection) {
    // One second, set before the client connects so that it applies to the connection the probe
    // opens.
    http_.server().set_keep_alive_timeout(1);
    RestClient client;
    connect(client);
    waitUntilTheServerClosedTheConnection();
    EXPECT_EQ(client.FullRequestNoBody("GET", "/echo"), "GET|/echo||");
    EXPECT_TRUE(client.LastMethodSuccess()) << client.LastErrorText();
    const std::vector<int> ports = clientPorts();
    // Two entries are the probe and one request: the request reached the handler once, and its
    // different port shows that it travelled on a new connection.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[1], ports[0]);
}

TEST_F(RestClientTest, WithoutAutoReconnectADroppedConnectionFailsTheRequest) {
    http_.server().set_keep_alive_timeout(1);
    RestClient client;
    connect(client, /*autoReconnect=*/false);
    waitUntilTheServerClosedTheConnection();
    // The same dropped connection as in the test above, but the client may not open another. The
    // request fails with an empty body and status 0, since no reply was read.
    EXPECT_EQ(client.FullRequestNoBody("GET", "/echo"), "");
    EXPECT_FALSE(client.LastMethodSuccess());
    EXPECT_EQ(client.ResponseStatusCode(), 0);
    EXPECT_TRUE(client.LastErrorText().contains("reconnection")) << client.LastErrorText();
}

TEST_F(RestClientTest, RefusesMalformedRequestsWithoutSending) {
    RestClient client;
    connect(client);
    // A space would end the target early in the request line, and a line break would start a
    // header of its own, here X-Injected. The echo route records each request it gets, so the port
    // count at the end shows whether one of these got through.
    for (const char* path : {"/echo?a=b c", "/echo\r\nX-Injected: 1", "/echo\t"}) {
        EXPECT_EQ(client.FullRequestNoBody("GET", path), "");
        EXPECT_FALSE(client.LastMethodSuccess()) << path;
        EXPECT_FALSE(client.LastErrorText().isEmpty());
    }
    EXPECT_EQ(client.FullRequestNoBody("GE T", "/echo"), "");
    EXPECT_FALSE(client.LastMethodSuccess());
    EXPECT_EQ(client.FullRequestString("PUT", "/echo", "{}", "application/json\r\nX-Injected: 1"), "");
    EXPECT_FALSE(client.LastMethodSuccess());
    EXPECT_EQ(clientPorts().size(), 1u);  // only the connect probe reached the server
}

TEST_F(RestClientTest, ReplyLimitFailsLongerBodiesInsteadOfCuttingThem) {
    // The limit is inclusive: with 1000, a body of 1000 bytes passes and one of 1001 fails. A
    // limit of 0 or less turns the check off, and an empty body passes even a limit of 1.
    const struct {
        qint64 limit;
        int bodyBytes;
        bool accepted;
    } cases[] = {{0, 3 * 1024 * 1024, true},  // no limit
                 {-5, 4096, true},            // below 0 also means none
                 {1000, 999, true},
                 {1000, 1000, true},
                 {1000, 1001, false},
                 {1000, 512 * 1024, false},  // ends after the first pieces
                 {1, 0, true}};
    RestClient client;
    connect(client);
    for (const auto& c : cases) {
        const QString what = QStringLiteral("limit %1, body %2").arg(c.limit).arg(c.bodyBytes);
        // The limit is changed between requests on a client that is already connected, and must
        // take effect with the next request.
        client.SetLargestReplyBytes(c.limit);
        const QString reply =
            client.FullRequestNoBody("GET", QStringLiteral("/bytes/%1?auth=x").arg(c.bodyBytes));
        EXPECT_EQ(client.LastMethodSuccess(), c.accepted) << what;
        if (c.accepted) {
            // The body is all "x", one character per byte, so the text length can be compared with
            // the byte count.
            EXPECT_EQ(reply.size(), c.bodyBytes) << what;
            EXPECT_EQ(client.LastErrorText(), "") << what;
        } else {
            // A caller never gets a shortened body: going over the limit gives an empty reply and
            // an error naming the limit, without the query.
            EXPECT_EQ(reply, "") << what;
            EXPECT_TRUE(client.LastErrorText().contains(QStringLiteral("larger than %1 bytes").arg(c.limit)))
                << client.LastErrorText();
            EXPECT_FALSE(client.LastErrorText().contains("auth=x")) << client.LastErrorText();
        }
    }
    // The ended transfer leaves nothing behind for the next request.
    client.SetLargestReplyBytes(0);
    EXPECT_EQ(client.FullRequestNoBody("GET", "/echo"), "GET|/echo||");
    EXPECT_TRUE(client.LastMethodSuccess()) << client.LastErrorText();
}

TEST(RestClient, ReplyLimitDefaultsToTheNetworkPolicys) {
    RestClient client;
    EXPECT_EQ(client.LargestReplyBytes(), kits::NetworkPolicy::kDefaultLargestReplyBytes);
    // Negative limits are stored as 0, so the getter has a single value for "no limit".
    client.SetLargestReplyBytes(-1);
    EXPECT_EQ(client.LargestReplyBytes(), 0);
    client.SetLargestReplyBytes(2048);
    EXPECT_EQ(client.LargestReplyBytes(), 2048);
}

TEST(RestClient, RequestBeforeConnectFails) {
    RestClient client;
    EXPECT_EQ(client.FullRequestNoBody("GET", "/"), "");
    EXPECT_FALSE(client.LastMethodSuccess());
    EXPECT_FALSE(client.LastErrorText().isEmpty());
}

TEST(RestClient, RefusedConnectionFailsWithADiagnostic) {
    RestClient client;
    // Nothing listens on this port, so the connect is refused at once instead of running into a
    // time-out.
    EXPECT_FALSE(client.Connect("127.0.0.1", testing_support::unusedLoopbackPort(), false, true));
    EXPECT_FALSE(client.LastMethodSuccess());
    EXPECT_FALSE(client.LastErrorText().isEmpty());
    // The host name is kept even when the connect fails.
    EXPECT_EQ(client.Host(), "127.0.0.1");
    client.FullRequestNoBody("GET", "/");
    EXPECT_FALSE(client.LastMethodSuccess());
}

TEST(RestClient, InvalidHostFailsToConnect) {
    // The slash, "@" and "?" separate parts of a URL, so such a name could be read as something
    // other than a host. Each name gets a fresh client, which keeps an earlier error text from
    // satisfying the check.
    for (const char* host : {"", "host/path", "user@host", "host name", "a?b"}) {
        RestClient client;
        EXPECT_FALSE(client.Connect(host, 443, true, true)) << host;
        EXPECT_FALSE(client.LastErrorText().isEmpty()) << host;
    }
}

TEST(RestClient, TimeOutSettingsFallBackToDefaults) {
    RestClient client;
    EXPECT_EQ(client.ConnectTimeoutMs(), RestClient::kDefaultConnectTimeoutMs);
    EXPECT_EQ(client.IdleTimeoutMs(), RestClient::kDefaultIdleTimeoutMs);
    client.SetConnectTimeoutMs(5000);
    client.SetIdleTimeoutMs(1000);
    EXPECT_EQ(client.ConnectTimeoutMs(), 5000);
    EXPECT_EQ(client.IdleTimeoutMs(), 1000);
    // Zero and negative values do not switch a time-out off; they bring back its default, even
    // after another value was set.
    client.SetConnectTimeoutMs(0);
    client.SetIdleTimeoutMs(-1);
    EXPECT_EQ(client.ConnectTimeoutMs(), RestClient::kDefaultConnectTimeoutMs);
    EXPECT_EQ(client.IdleTimeoutMs(), RestClient::kDefaultIdleTimeoutMs);
}

TEST(RestClient, HandshakeThatNeverAnswersFailsWithinTheConnectTimeOut) {
    EXPECT_TRUE(testing_support::silentHandshakeEndsAtTheTimeOutSet(300));
}

// Raised from another thread, the flag ends a connect that would otherwise
// wait out its long time-out.
TEST(RestClient, CancelFlagEndsAConnectUnderWay) {
    testing_support::SilentListener listener;
    // Declared before the client, which is given its address: locals are destroyed in reverse
    // order, so the flag outlives the client.
    std::atomic<bool> cancel{false};
    // Without the flag, the time-out ends the connect, saying so, within a
    // minute.
    constexpr int kConnectTimeoutMs = 50000;
    RestClient client;
    client.SetConnectTimeoutMs(kConnectTimeoutMs);
    client.SetCancelFlag(&cancel);
    // Raised once the connection has come in, so the connect is under way.
    std::thread canceller([&cancel, &listener] {
        // The wait is bounded so that the flag is raised even if no connection shows up. Otherwise
        // a failed connect would leave the join below waiting forever.
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::kEventWaitMs);
        while (!listener.hasWaitingConnection() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        cancel = true;
    });
    // TLS is on, so the connect is not finished once the TCP connection exists; it goes on waiting
    // for a handshake answer. EXPECT rather than ASSERT matters here: returning early would
    // destroy a thread not yet joined, which terminates the program.
    EXPECT_FALSE(client.Connect("127.0.0.1", listener.port(), true, true));
    canceller.join();
    // The wording tells a cancelled connect from one that ran into its time-out; both return
    // false.
    EXPECT_TRUE(client.LastErrorText().contains("cancelled")) << client.LastErrorText();
}

// Each test starts connected, with an idle limit of 1000 ms. The routes differ in how long they
// stay quiet: 3000 ms is well over the limit, while 350 ms and 800 ms stay under it.
class StallingServerTest : public ::testing::Test {
protected:
    static constexpr size_t kTrickledBytes = 10;
    static constexpr auto kTrickleStep = 800ms;

    void SetUp() override {
        auto& server = http_.server();
        server.Get("/", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        // Stalls and steps keep well clear of the client's idle limit, so a
        // busy machine that delays a step cannot change the outcome.
        server.Get("/silent", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(3000ms);
            response.set_content("late", "text/plain");
        });
        server.Get("/stall-after-headers", [](const httplib::Request&, httplib::Response& response) {
            // The server calls the provider again and again until done() is called, passing the
            // number of bytes sent so far. Here the first call sends 4 bytes at offset 0, and the
            // second stalls at offset 4.
            response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("part", 4);
                    return true;
                }
                std::this_thread::sleep_for(3000ms);
                sink.done();
                return true;
            });
        });
        server.Get("/slow-but-steady", [](const httplib::Request&, httplib::Response& response) {
            // Sends two bytes at offsets 0, 2, 4 and 6, then ends at 8, which makes "abababab".
            response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 8) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(350ms);  // 1.4 s in all
                sink.write("ab", 2);
                return true;
            });
        });
        // One byte every 0.8 s for 8 s: never idle long enough to end the request.
        server.Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= kTrickledBytes) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(kTrickleStep);
                // Returning the result of the write stops the provider once the client has gone,
                // instead of sleeping through the remaining steps.
                return sink.write("x", 1);
            });
        });
        http_.start();
        ASSERT_TRUE(client_.Connect("127.0.0.1", http_.port(), false, true));
        // Set after the connect, so the shorter limit governs the tests' requests and not the
        // probe.
        client_.SetIdleTimeoutMs(1000);
    }

    // Declared before the client, so the client is destroyed first and the server outlives it.
    TestHttpServer http_;
    RestClient client_;
};

// The limit passes before even a status line arrives, so the status stays 0. Compare the pause
// inside a reply, where the status is already known.
TEST_F(StallingServerTest, NoReplyWithinTheIdleTimeOutEndsTheRequest) {
    EXPECT_EQ(client_.FullRequestNoBody("GET", "/silent"), "");
    EXPECT_FALSE(client_.LastMethodSuccess());
    EXPECT_EQ(client_.ResponseStatusCode(), 0);
    EXPECT_TRUE(client_.LastErrorText().contains("1000 ms")) << client_.LastErrorText();
}

// The query may carry a credential, so error texts name only the method and path.
TEST_F(StallingServerTest, ErrorTextNeverShowsTheQuery) {
    client_.FullRequestNoBody("GET", "/silent?auth=secret-token");
    EXPECT_FALSE(client_.LastMethodSuccess());
    EXPECT_FALSE(client_.LastErrorText().contains("secret-token")) << client_.LastErrorText();
    EXPECT_TRUE(client_.LastErrorText().contains("GET /silent")) << client_.LastErrorText();
}

// The headers and the 4 bytes "part" arrive before the stall. The 200 is kept, but the partial
// body is dropped, so a caller cannot take it for the whole reply.
TEST_F(StallingServerTest, PauseInsideTheReplyEndsTheRequestButKeepsTheStatus) {
    EXPECT_EQ(client_.FullRequestNoBody("GET", "/stall-after-headers"), "");
    EXPECT_FALSE(client_.LastMethodSuccess());
    EXPECT_EQ(client_.ResponseStatusCode(), 200);
}

TEST_F(StallingServerTest, NextRequestAfterAnIdleTimeOutWorks) {
    client_.FullRequestNoBody("GET", "/silent");
    ASSERT_FALSE(client_.LastMethodSuccess());
    // The "/silent" handler is still asleep when this request goes out. Its "late" reply must not
    // be taken for the answer to this one, and the earlier error text must be gone.
    EXPECT_EQ(client_.FullRequestNoBody("GET", "/slow-but-steady"), "abababab");
    EXPECT_TRUE(client_.LastMethodSuccess()) << client_.LastErrorText();
    EXPECT_EQ(client_.ResponseStatusCode(), 200);
    EXPECT_EQ(client_.LastErrorText(), "");
}

TEST_F(StallingServerTest, ARaisedCancelFlagFailsTheRequestWithoutSending) {
    std::atomic<bool> cancel{true};
    client_.SetCancelFlag(&cancel);
    EXPECT_EQ(client_.FullRequestNoBody("GET", "/slow-but-steady"), "");
    EXPECT_FALSE(client_.LastMethodSuccess());
    EXPECT_EQ(client_.ResponseStatusCode(), 0);
    EXPECT_TRUE(client_.LastErrorText().contains("cancelled")) << client_.LastErrorText();
    // Lowering the flag is enough: the client reads it anew for the next request and needs no
    // other reset.
    cancel = false;
    EXPECT_EQ(client_.FullRequestNoBody("GET", "/slow-but-steady"), "abababab");
    // The client belongs to the fixture and outlives this test body, so it must let go of the
    // local flag's address before the flag goes out of scope.
    client_.SetCancelFlag(nullptr);
}

// The limit applies to each quiet stretch, not to the whole transfer: the reply takes 1.4 s
// against a limit of 1 s, but no gap is longer than about 350 ms.
TEST_F(StallingServerTest, SteadyReplyLongerThanTheIdleTimeOutCompletes) {
    EXPECT_EQ(client_.FullRequestNoBody("GET", "/slow-but-steady"), "abababab");
    EXPECT_TRUE(client_.LastMethodSuccess()) << client_.LastErrorText();
}

TEST_F(StallingServerTest, ATrickledReplyFailsAtTheDeadlineAsANetworkError) {
    // With the idle limit raised to 3000 ms and a byte every 800 ms, only the deadline can end
    // this request. At 2000 ms about two of the ten bytes have been sent.
    client_.SetIdleTimeoutMs(3000);
    client_.SetDeadlineMs(2000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client_.FullRequestNoBody("GET", "/trickle?auth=secret"), "");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(client_.LastMethodSuccess());
    // Not before the deadline; that it ended before the whole reply came,
    // its failure says.
    EXPECT_GE(elapsed, 1900ms);
    const QString error = client_.LastErrorText();
    EXPECT_TRUE(error.startsWith("GET /trickle on ") && error.contains("failed: Timeout was reached"))
        << error;
    EXPECT_FALSE(error.contains("secret")) << error;
    // The connection is usable again for the next request.
    EXPECT_EQ(client_.FullRequestNoBody("GET", "/slow-but-steady"), "abababab");
}

TEST(RestClient, CaFileDefaultsToTheServiceSetting) {
    const QByteArray saved = qgetenv("QUORVANE_CA_FILE");
    // Kept apart from the value because qgetenv returns an empty array both for an unset variable
    // and for one set to nothing.
    const bool wasSet = qEnvironmentVariableIsSet("QUORVANE_CA_FILE");
    qputenv("QUORVANE_CA_FILE", "/tmp/roots.pem");
    EXPECT_EQ(RestClient().CaFile(), "/tmp/roots.pem");
    qunsetenv("QUORVANE_CA_FILE");
    EXPECT_EQ(RestClient().CaFile(), "");
    RestClient client;
    client.SetCaFile("/tmp/other.pem");
    EXPECT_EQ(client.CaFile(), "/tmp/other.pem");
    // The environment belongs to the whole process, so later tests would see the change. If the
    // variable was unset at the start, the qunsetenv above has already restored that.
    if (wasSet) qputenv("QUORVANE_CA_FILE", saved);
}

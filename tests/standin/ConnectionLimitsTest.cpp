// Clients that hold connections open without finishing a request, or send
// costly bodies, while a normal client still gets its answers. Every
// address of 127.0.0.0/8 is this computer, one client, whichever of them a
// connection comes from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventWait.h"
#include "GuardedServer.h"
#include "RawHttp.h"
#include "StandinClient.h"
#include "platform/BackgroundWork.h"

namespace standin_test {
namespace {

using testing_support::StandinProcess;

const QByteArray kHeader = "GET /sessions.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";

// Connections from sourceAddress that each send one more byte of a request
// header every interval, and never finish it; a closed one is opened again.
class Trickler {
public:
    Trickler(int port, int count, const char* sourceAddress, std::chrono::milliseconds interval) {
        for (int i = 0; i < count; ++i) connections_.push_back(open(port, sourceAddress));
        work_ = platform::BackgroundWork::owner().start(
            "trickler", [this, port, sourceAddress, interval](const auto& cancelled) {
                std::unique_lock lock(mutex_);
                while (!cancelled && !stop_) {
                    wake_.wait_for(lock, interval);
                    for (auto& connection : connections_) {
                        if (!connection->send(kHeader.mid(1, 1))) connection = open(port, sourceAddress);
                    }
                }
            });
    }

    ~Trickler() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        work_.cancelAndWait();
    }

private:
    // A new connection that has sent the first byte of its header.
    static std::unique_ptr<RawConnection> open(int port, const char* sourceAddress) {
        auto connection = std::make_unique<RawConnection>(port, sourceAddress);
        connection->send(kHeader.left(1));
        return connection;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<std::unique_ptr<RawConnection>> connections_;
    platform::BackgroundWork::Handle work_;
};

class ConnectionLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
        me = client.signUpAnonymous();
        ASSERT_FALSE(me.idToken.isEmpty());
    }

    // A normal read, answered while the stand-in works: stopped, or held
    // until something else lets it go, it fails once the stand-in and the
    // test's own threads stop making progress, however busy the machine.
    Reply answeredRead() {
        Reply reply;
        std::atomic<bool> answered{false};
        std::thread reader([&] {
            reply = client.get("/members/" + me.localId, me.idToken);
            answered = true;
        });
        EXPECT_TRUE(testing_support::waitFor(
            "the normal read answered", [&] { return answered.load(); }, testing_support::kEventWaitMs,
            [] { return std::string("no answer yet"); }));
        reader.join();
        return reply;
    }

    StandinProcess standin{StandinProcess::Config{.plainHttp = true}};
    StandinClient client{standin};
    Account me;
};

// A request turned away for load is told so, and when to try again.
void expectTurnedAway(const QByteArray& answer) {
    EXPECT_EQ(statusOf(answer), 503) << answer.toStdString();
    EXPECT_TRUE(answer.contains("\r\nRetry-After: 1\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith(R"({"error":"The service is busy; try again shortly."})"))
        << answer.toStdString();
}

// Source addresses of loopback connections, and how many from each.
struct Sources {
    const char* name;
    std::vector<const char*> addresses;
    int perAddress;
};

// Together more connections than the stand-in has workers, so that each
// one it let keep a worker would leave the normal client waiting.
const int kWorkers = static_cast<int>(standin::GuardedServer::Settings{}.workers);
// The connections this computer may hold at once.
const int kConnectionLimit = static_cast<int>(standin::GuardedServer::Settings{}.connectionsPerClient);
const Sources kTricklerSources[] = {
    {"one address", {"127.0.0.1"}, kWorkers + 8},
    {"several addresses", {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, kWorkers / 2},
};

TEST_F(ConnectionLimitsTest, TricklingClientsDoNotStopANormalOne) {
    for (const Sources& sources : kTricklerSources) {
        SCOPED_TRACE(sources.name);
        std::vector<std::unique_ptr<Trickler>> tricklers;
        for (const char* address : sources.addresses) {
            tricklers.push_back(std::make_unique<Trickler>(standin.port(), sources.perAddress, address,
                                                           std::chrono::milliseconds(1000)));
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(answeredRead().status, 200) << "request " << i;
    }
}

TEST_F(ConnectionLimitsTest, RequestThatDoesNotArriveInTimeIsCut) {
    RawConnection slow(standin.port());
    ASSERT_TRUE(slow.send("G"));
    bool closed = false;
    // One more byte each second keeps every single read short; the
    // connection is cut before the whole request has come.
    for (int i = 1; i < kHeader.size() && !closed; ++i) {
        slow.send(kHeader.mid(i, 1));
        closed = slow.waitForClose(1000);
    }
    EXPECT_TRUE(closed);
}

// A stand-in told to wait longer for its peer keeps a request that is slow
// to arrive past the default's cut: begun before one to this test's default
// stand-in, it is still open as long again after that one was cut (a cut
// connection may be drained for a moment before it closes).
TEST_F(ConnectionLimitsTest, ALongerPeerWaitKeepsASlowRequestPastTheDefaultCut) {
    StandinProcess patientStandin{StandinProcess::Config{.plainHttp = true, .peerWaitSeconds = 600}};
    ASSERT_TRUE(patientStandin.isRunning()) << patientStandin.errorText().toStdString();
    RawConnection patient(patientStandin.port());
    ASSERT_TRUE(patient.send("G"));
    RawConnection slow(standin.port());
    ASSERT_TRUE(slow.send("G"));
    bool cut = false;
    int sent = 1;
    // One more byte each second to both keeps every single read short:
    // only the whole request's wait can cut them.
    for (; sent < kHeader.size() && !cut; ++sent) {
        ASSERT_TRUE(patient.send(kHeader.mid(sent, 1)));
        slow.send(kHeader.mid(sent, 1));
        cut = slow.waitForClose(1000);
    }
    ASSERT_TRUE(cut);
    // Then bytes of a header line that never ends.
    for (const int cutAt = sent; sent < 2 * cutAt; ++sent) {
        ASSERT_TRUE(patient.send("x"));
        ASSERT_FALSE(patient.waitForClose(1000)) << "cut " << sent - cutAt << " s after the default";
    }
}

TEST_F(ConnectionLimitsTest, OneAddressHoldsALimitedNumberOfConnections) {
    // New connections that have begun a request, and ones whose request is
    // still on its way.
    for (const char* sent : {"G", ""}) {
        SCOPED_TRACE(*sent ? "a request begun" : "nothing sent yet");
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < kConnectionLimit + 8; ++i) {
            held.push_back(std::make_unique<RawConnection>(standin.port(), "127.0.0.7"));
            ASSERT_TRUE(held.back()->send(sent));
        }
        // The address's oldest waiting connections make room for its
        // newest, each told to try again before it closes. Each closing
        // worker sees its eviction in its own time, so all are looked at
        // again until as many have closed as came past the limit.
        const int newcomers = static_cast<int>(held.size()) - kConnectionLimit;
        std::vector<QByteArray> answers(held.size());
        std::vector<bool> closed(held.size(), false);
        int closedCount = 0;
        EXPECT_TRUE(testing_support::waitUntil([&] {
            for (size_t i = 0; i < held.size(); ++i) {
                if (closed[i] || !held[i]->waitForClose(0, &answers[i])) continue;
                closed[i] = true;
                ++closedCount;
                expectTurnedAway(answers[i]);
            }
            return closedCount >= newcomers;
        })) << closedCount
            << " of " << newcomers << " closed";
        EXPECT_EQ(answeredRead().status, 200);
    }
}

// While every connection this computer may hold is being answered, none of
// them is closed to make room: a new one is answered 503 at once instead.
TEST(BusyConnectionLimitTest, BusyConnectionsStayAndANewOneIsTurnedAwayWithAnAnswer) {
    // Each request waits to be told to send its body, which the stand-in
    // does once it has the whole header and counts the connection as being
    // answered: so every one is known to be busy, however late its worker
    // ran, before the first newcomer comes. The stand-in waits ten minutes
    // for a body, not five seconds, which a busy machine outlasted before
    // the newcomer came (the bodies were cut, the connections no longer
    // busy, and the newcomer answered as any other); and nothing else
    // connects to it.
    StandinProcess standin{StandinProcess::Config{.plainHttp = true, .peerWaitSeconds = 600}};
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    const QByteArray header =
        "POST /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> busy;
    for (int i = 0; i < kConnectionLimit; ++i) {
        busy.push_back(std::make_unique<RawConnection>(standin.port()));
        ASSERT_TRUE(busy.back()->send(header));
    }
    for (auto& connection : busy) {
        const QByteArray said = connection->receiveUntil("\r\n\r\n", testing_support::kEventWaitMs);
        ASSERT_EQ(statusOf(said), 100) << said.toStdString();
    }
    // A request line the server refuses itself, answered at once.
    const QByteArray answer = rawExchange(standin.port(), "BAD\r\n\r\n");
    expectTurnedAway(answer);
    for (auto& connection : busy) {
        ASSERT_TRUE(connection->send("{}"));
        EXPECT_EQ(statusOf(connection->receiveAll(testing_support::kEventWaitMs)), 404);
    }
}

TEST_F(ConnectionLimitsTest, ManyKeyWritesDoNotStopANormalClient) {
    QByteArray body = "{";
    for (int i = 0; body.size() < 1000 * 1000; ++i)
        body += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":1";
    body += "}";
    const QByteArray request = "PUT /members/" + me.localId.toUtf8() + ".json?auth=" + me.idToken.toUtf8() +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "Content-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // One fewer than one address may hold, all from the client's address:
    // with a whole limit's worth read already, the client's own connection
    // would be refused as the limit says (a busy machine read them all
    // first), which is the limit's test, not this one's.
    std::vector<std::unique_ptr<RawConnection>> writers;
    for (int i = 0; i < kConnectionLimit - 1; ++i) {
        writers.push_back(std::make_unique<RawConnection>(standin.port()));
        ASSERT_TRUE(writers.back()->send(request));
    }
    EXPECT_EQ(answeredRead().status, 200);
    // Every write is refused.
    for (auto& writer : writers) EXPECT_EQ(statusOf(writer->receiveAll(testing_support::kEventWaitMs)), 413);
}

// A server that has bound its port but does not accept yet, as one whose
// accepting thread is busy for a moment.
class NotAcceptingServer : public standin::GuardedServer {
public:
    NotAcceptingServer() : GuardedServer(Settings{}) {}
    ~NotAcceptingServer() override { ::close(svr_sock_.exchange(INVALID_SOCKET)); }
};

// A connection begun without waiting for it to be established.
int beginConnection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
    return fd;
}

// Connections the server has not accepted yet wait in the kernel's queue;
// past the queue they would not be established at all until the client
// tried again, a second or more later.
TEST(AcceptBacklogTest, ABurstOfConnectionsWaitsToBeAccepted) {
    NotAcceptingServer server;
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    ASSERT_TRUE(server.deepenAcceptBacklog());
    // As many as one client may hold, three times over.
    const int burst = 3 * kConnectionLimit;
    std::vector<pollfd> connections;
    for (int i = 0; i < burst; ++i) connections.push_back({beginConnection(port), POLLOUT, 0});
    int established = 0;
    EXPECT_TRUE(testing_support::waitUntil([&] {
        ::poll(connections.data(), connections.size(), 0);
        established = 0;
        for (auto& connection : connections) {
            int error = -1;
            socklen_t length = sizeof error;
            const bool done = (connection.revents & POLLOUT) &&
                              ::getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                              error == 0;
            if (done) connection.events = 0;
            established += connection.events == 0 ? 1 : 0;
        }
        return established == burst;
    }));
    for (auto& connection : connections) ::close(connection.fd);
    EXPECT_EQ(established, burst);
}

}  // namespace
}  // namespace standin_test

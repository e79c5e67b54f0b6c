// The tests' reading of this machine's loopback connections tells apart
// connections that share a port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "EventWait.h"
#include "LoopbackSockets.h"

namespace {

using testing_support::loopbackConnectionState;

// A client's connection to a loopback port.
class LoopbackClient {
public:
    explicit LoopbackClient(int serverPort) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(serverPort));
        socklen_t size = sizeof address;
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~LoopbackClient() { close(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // 0 when it did not connect.
    int port() const { return port_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    int port_ = 0;
};

// Two clients of one server: the server's ends of both connections have the
// server's port, and only the remote port tells them apart. The one client
// that closed leaves its connection half closed, the other's stays open.
TEST(LoopbackSockets, ConnectionsSharingALocalPortAreToldApartByTheRemoteOne) {
    testing_support::SilentListener server;
    ASSERT_GT(server.port(), 0);
    LoopbackClient closing(server.port());
    LoopbackClient staying(server.port());
    ASSERT_GT(closing.port(), 0);
    ASSERT_GT(staying.port(), 0);
    closing.close();
    // The server's end takes the client's FIN before the client's end takes
    // the server's answer to it: both are waited for.
    ASSERT_TRUE(testing_support::waitFor(
        "the closed connection half closed at both ends",
        [&] {
            return loopbackConnectionState(server.port(), closing.port()) == "CLOSE_WAIT" &&
                   loopbackConnectionState(closing.port(), server.port()) == "FIN_WAIT2";
        },
        testing_support::kEventWaitMs,
        [&] {
            return "the server's end is " + loopbackConnectionState(server.port(), closing.port()) +
                   ", the client's " + loopbackConnectionState(closing.port(), server.port());
        }));
    // Both ends of the closed one were read in that wait; the open one's
    // share the server's port with them.
    const struct {
        const char* end;
        int local;
        int remote;
    } cases[] = {
        {"the server's end of the open one", server.port(), staying.port()},
        {"the open client's end", staying.port(), server.port()},
    };
    for (const auto& c : cases) EXPECT_EQ(loopbackConnectionState(c.local, c.remote), "ESTABLISHED") << c.end;
}

}  // namespace

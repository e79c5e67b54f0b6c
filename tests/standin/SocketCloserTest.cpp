// Sockets whose replies left part of a request unread are closed after a
// drain that runs on the closer's own thread, so the worker that hands one
// over is free at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "EventWait.h"
#include "SocketCloser.h"

namespace standin_test {
namespace {

using standin::SocketCloser;

struct PeerCase {
    const char* name;
    bool peerCloses;  // else it keeps its end open and only the deadline ends the drain
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class SocketCloserTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(SocketCloserTest, HandsBackAtOnceAndClosesAfterTheDrain) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const int peer = ends[1];
    SocketCloser closer;
    closer.closeAfterDraining(ends[0]);
    // Handed over while the peer still holds its end: the drain goes on
    // after the call.
    EXPECT_EQ(closer.draining(), 1u);
    const std::string unread(64 * 1024, 'b');
    EXPECT_EQ(::send(peer, unread.data(), unread.size(), MSG_NOSIGNAL), static_cast<ssize_t>(unread.size()));
    if (GetParam().peerCloses) ::shutdown(peer, SHUT_WR);
    EXPECT_TRUE(testing_support::waitFor(
        "the socket is closed", [&closer] { return closer.draining() == 0; }, testing_support::kEventWaitMs,
        [] { return std::string(); }));
    EXPECT_LT(::send(peer, "x", 1, MSG_NOSIGNAL), 0);
    ::close(peer);
}

INSTANTIATE_TEST_SUITE_P(Peers, SocketCloserTest,
                         ::testing::Values(PeerCase{"closes", true}, PeerCase{"staysOpen", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace standin_test

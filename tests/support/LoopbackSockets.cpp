/*
 * Gives tests loopback TCP ports in known conditions, and reads a connection's state back from the
 * kernel's table. bindLoopback() serves both the unused port, whose socket is closed again at
 * once, and SilentListener, which keeps its socket open and accepts nothing.
 */
#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testing_support {
namespace {

// Binds fd to an ephemeral loopback port, optionally listens, and gives the
// port (0 on failure).
int bindLoopback(int fd, bool listen) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) return 0;
    if (listen && ::listen(fd, 8) != 0) return 0;
    // The bind asked for port 0, which lets the kernel choose, so the chosen number has to be read
    // back.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

// A loopback end as /proc/net/tcp writes it: "0100007F:PORT" in hex.
std::string loopbackEnd(int port) {
    char end[32];
    // Four upper-case hex digits, as the table has them: port 8080 becomes 0100007F:1F90.
    std::snprintf(end, sizeof end, "0100007F:%04X", unsigned(port));
    return end;
}

}  // namespace

std::string loopbackConnectionState(int localPort, int remotePort) {
    // /proc/net/tcp: "sl local_address rem_address st ...", addresses as
    // hex "0100007F:PORT", the state as a hex number.
    static const char* const kStates[] = {"",           "ESTABLISHED", "SYN_SENT",  "SYN_RECV",
                                          "FIN_WAIT1",  "FIN_WAIT2",   "TIME_WAIT", "CLOSE",
                                          "CLOSE_WAIT", "LAST_ACK",    "LISTEN",    "CLOSING"};
    const std::string wantedLocal = loopbackEnd(localPort);
    const std::string wantedRemote = loopbackEnd(remotePort);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local != wantedLocal || remote != wantedRemote) continue;
        const unsigned long number = std::stoul(state, nullptr, 16);
        // State 08 parses to 8, CLOSE_WAIT; a number past the names, such as 0C (12), comes back
        // as its hex text.
        return number < std::size(kStates) ? kStates[number] : state;
    }
    return {};
}

int unusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int port = bindLoopback(fd, false);
    if (fd >= 0) ::close(fd);
    return port;
}

// fd_ is declared before port_, so the socket exists when bindLoopback() takes it.
SilentListener::SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)), port_(bindLoopback(fd_, true)) {}

bool SilentListener::hasWaitingConnection() const {
    // The zero timeout makes poll() answer at once; a listening socket turns readable when a
    // connection waits to be accepted.
    pollfd listener{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&listener, 1, 0) == 1 && (listener.revents & POLLIN) != 0;
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace testing_support

#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace

int unusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int port = bindLoopback(fd, false);
    if (fd >= 0) ::close(fd);
    return port;
}

SilentListener::SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)), port_(bindLoopback(fd_, true)) {}

SilentListener::~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace testing_support

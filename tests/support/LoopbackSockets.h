#pragma once

#include <string>

namespace testing_support {

// A loopback port with nothing listening on it (connections are refused).
int unusedLoopbackPort();

// The state of this machine's IPv4 TCP connection from 127.0.0.1:localPort
// to 127.0.0.1:remotePort, as the kernel names it ("ESTABLISHED",
// "CLOSE_WAIT" once the peer closed it, ...); empty when there is none.
// Both ends are matched: other processes' connections, current or waiting
// out TIME_WAIT, may share the local port alone.
std::string loopbackConnectionState(int localPort, int remotePort);

// A loopback listener that completes TCP connections but never says a
// word, as a server stuck before its TLS handshake.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // 0 when the listener could not be set up.
    int port() const { return port_; }
    // Whether a client's connection has come in and waits, unanswered, to
    // be taken: its connect is under way.
    bool hasWaitingConnection() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testing_support

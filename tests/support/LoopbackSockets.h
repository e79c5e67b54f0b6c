#pragma once

namespace testing_support {

// A loopback port with nothing listening on it (connections are refused).
int unusedLoopbackPort();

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

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testing_support

#pragma once

#include <QByteArray>

namespace standin_test {

// A bare loopback TCP connection to the plain-HTTP stand-in, for requests
// the REST client would not send as they are (literal "..", encoded
// bodies, bytes trickled one by one).
class RawConnection {
public:
    // Connects from sourceAddress (any 127.x.y.z) to 127.0.0.1:port.
    explicit RawConnection(int port, const char* sourceAddress = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool send(const QByteArray& bytes);
    // Everything the server sends until it closes or timeoutMs pass.
    QByteArray receiveAll(int timeoutMs);
    // What the server sends until it has sent end, closes or timeoutMs pass.
    QByteArray receiveUntil(const QByteArray& end, int timeoutMs);
    // True once the server has closed its side within timeoutMs; what it
    // sent before goes to received, when given.
    bool waitForClose(int timeoutMs, QByteArray* received = nullptr);

private:
    int fd_ = -1;
};

// Sends a request and returns all of the reply (the request should say
// "Connection: close").
QByteArray rawExchange(int port, const QByteArray& request, int timeoutMs = 10000);

// The status code of a raw reply, 0 when there is none.
int statusOf(const QByteArray& reply);

}  // namespace standin_test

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
    // Everything the server sends until it closes; waited for while the
    // stand-in and this process's other threads work, up to cpuBoundMs of
    // their processor time (testing_support::waitWhileProgressing), so a
    // busy machine stretches the wait rather than cutting the reply short.
    QByteArray receiveAll(int cpuBoundMs);
    // What the server sends until it has sent end or closes, waited for as
    // receiveAll() waits.
    QByteArray receiveUntil(const QByteArray& end, int cpuBoundMs);
    // True once the server has closed its side within timeoutMs of the wall
    // clock: a look for a moment, not a wait for an answer. What it sent
    // before goes to received, when given.
    bool waitForClose(int timeoutMs, QByteArray* received = nullptr);

private:
    int fd_ = -1;
};

// Sends a request and returns all of the reply (the request should say
// "Connection: close"), waited for as receiveAll() waits.
QByteArray rawExchange(int port, const QByteArray& request, int cpuBoundMs = 10000);

// The status code of a raw reply, 0 when there is none.
int statusOf(const QByteArray& reply);

}  // namespace standin_test

/*
 * Opens a TCP connection over loopback, sends bytes exactly as given and collects what comes back.
 * A connection that could not be set up leaves the descriptor at -1, and the sending and receiving
 * methods check for that instead of throwing. Receiving either polls without blocking inside a
 * shared wait helper or blocks in poll up to a wall-clock deadline.
 */
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "EventWait.h"

namespace standin_test {

namespace {

// Clamped at 0 because poll() takes a negative timeout as no limit at all.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

RawConnection::RawConnection(int port, const char* sourceAddress) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_in source{};
    // The port stays 0, so the system picks a free one for the source address.
    source.sin_family = AF_INET;
    inet_pton(AF_INET, sourceAddress, &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const QByteArray& bytes) {
    if (fd_ < 0) return false;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would end the
        // process. One call may take only part of the bytes, hence the loop.
        ssize_t n =
            ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

QByteArray RawConnection::receiveAll(int cpuBoundMs) { return receiveUntil({}, cpuBoundMs); }

QByteArray RawConnection::receiveUntil(const QByteArray& end, int cpuBoundMs) {
    QByteArray reply;
    bool closed = fd_ < 0;
    // Takes what has already arrived and returns false once nothing is left, to be called again.
    // Searching the whole reply finds an end split across two reads, and bytes after it may be
    // included.
    const auto received = [&] {
        while (!closed && (end.isEmpty() || !reply.contains(end))) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                closed = true;
            else
                reply.append(buffer, static_cast<int>(n));
        }
        return true;
    };
    testing_support::waitWhileProgressing(received, testing_support::WaitLimits{cpuBoundMs});
    return reply;
}

bool RawConnection::waitForClose(int timeoutMs, QByteArray* received) {
    // Fixed once, so bytes that keep arriving do not extend the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
        if (received) received->append(buffer, static_cast<int>(n));
    }
    return false;
}

QByteArray rawExchange(int port, const QByteArray& request, int cpuBoundMs) {
    RawConnection connection(port);
    if (!connection.send(request)) return {};
    return connection.receiveAll(cpuBoundMs);
}

int statusOf(const QByteArray& reply) {
    if (!reply.startsWith("HTTP/1.1 ")) return 0;
    // The prefix is 9 characters long, so "HTTP/1.1 404 Not Found" gives 404.
    return reply.mid(9, 3).toInt();
}

}  // namespace standin_test

/*
 * Reads and writes one client socket, plain or through TLS, under deadlines. An operation is tried
 * first, and when it would block, waitFor polls until the socket is ready, the time is up, the
 * server stops or the connection is evicted. The order is handshake, then waitForRequest and
 * beginRequest for each request, which sets the deadlines its reads and writes run against;
 * turnAway sets its own and sends a fixed reply instead. Incoming bytes pass through one buffer
 * that fill loads, read empties and the readiness tests consult.
 */
#include "DeadlineStream.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace standin {

namespace {

// How often a wait looks whether the server is stopping or the connection
// is evicted.
constexpr std::chrono::milliseconds kStopCheck{100};

// What a connection turned away for load is answered, in the database's
// error shape: the stand-in cannot take it now, but will soon.
const std::string& turnedAwayReply() {
    // Declared before reply, which is built from it, so Content-Length always matches the text.
    // Both are static, which keeps the pointer that turnAway takes valid.
    static const std::string body = R"({"error":"The service is busy; try again shortly."})";
    static const std::string reply =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\n"
        "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return reply;
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    // Stays empty for any other address family; ip then becomes empty and port keeps its value.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// The peer's end of fd (getpeername) or its own (getsockname).
void endpointOf(int fd, decltype(&::getpeername) lookUp, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // When the lookup fails, ip and port keep what the caller put in, so remoteAddressOf returns
    // an empty string.
    if (lookUp(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
}

}  // namespace

std::string remoteAddressOf(int fd) {
    std::string ip;
    int port = 0;
    endpointOf(fd, ::getpeername, ip, port);
    return ip;
}

// A null ssl means a plain connection. Both deadlines start at the present, so before beginRequest
// or turnAway sets them, an operation that would block gets a single look at the socket and no
// real wait.
DeadlineStream::DeadlineStream(int fd, SSL* ssl, Limits limits)
    : fd_(fd), ssl_(ssl), limits_(limits), readDeadline_(Clock::now()), writeDeadline_(Clock::now()) {}

// Readiness is looked at before the stop and the eviction, so a request
// that has already arrived on an evicted connection is still read, and
// answered.
bool DeadlineStream::waitFor(Want want, Clock::time_point deadline) const {
    // The nearer of the two counts: with a deadline 30 seconds off and 5 seconds per operation,
    // this wait ends after 5.
    const auto limit = std::min(deadline, Clock::now() + limits_.perOperation);
    // The first slice is zero, so the first poll only looks; later ones sleep for up to
    // kStopCheck.
    for (auto slice = std::chrono::milliseconds(0);; slice = kStopCheck) {
        auto now = Clock::now();
        // With 40 ms left the slice shrinks from 100 to 40. A limit already passed gives a
        // negative number, raised to 0 below because poll takes a negative timeout as no timeout
        // at all.
        slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(limit - now));
        // The eviction's eventfd ends the wait the moment it is raised.
        pollfd p[2] = {{fd_, static_cast<short>(want == Want::Read ? POLLIN : POLLOUT), 0},
                       {limits_.eviction->wakeFd(), POLLIN, 0}};
        int ready = ::poll(p, 2, static_cast<int>(std::max<long>(slice.count(), 0)));
        // Errors and hang-ups count as ready too; the caller's next read or write then meets them
        // and reports them.
        if (ready > 0 && p[0].revents != 0) return true;
        if (ready < 0 && errno != EINTR) return false;
        // Also reached when only the eventfd woke the poll, as p[0].revents is 0 then.
        if (limits_.listening->load() == INVALID_SOCKET || evicted()) return false;
        if (Clock::now() >= limit) return false;
    }
}

bool DeadlineStream::handshake(Clock::time_point deadline) {
    if (!ssl_) return true;
    for (;;) {
        // SSL_get_error also consults the thread's error queue, so an error left there by an
        // earlier call could be taken for this one's.
        ERR_clear_error();
        int rc = SSL_accept(ssl_);
        if (rc == 1) return true;
        int error = SSL_get_error(ssl_, rc);
        if (error == SSL_ERROR_WANT_READ) {
            if (!waitFor(Want::Read, deadline)) return false;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            if (!waitFor(Want::Write, deadline)) return false;
        } else {
            return false;
        }
    }
}

bool DeadlineStream::waitForRequest(std::chrono::milliseconds idleLimit) {
    // Bytes already taken off the socket, whether in buffer_ or decrypted inside OpenSSL, are
    // invisible to poll. Without this test a request that arrived together with the previous one
    // could wait here until the idle limit.
    if (begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
    auto deadline = Clock::now() + idleLimit;
    // The per-operation limit does not cut an idle keep-alive wait short.
    while (Clock::now() < deadline) {
        // A false result may only mean that perOperation ran out: with 5 seconds of it and an idle
        // limit of 60, the loop makes about twelve rounds. The next line picks out the reasons to
        // stop early.
        if (waitFor(Want::Read, deadline)) return true;
        if (limits_.listening->load() == INVALID_SOCKET || evicted()) return false;
    }
    return false;
}

void DeadlineStream::beginRequest(Clock::time_point read, Clock::time_point write) {
    readDeadline_ = read;
    writeDeadline_ = write;
    // Cleared for each request and set once write has sent something, so it tells whether the
    // current request has had any part of an answer.
    replied_ = false;
}

bool DeadlineStream::turnAway(Clock::time_point deadline) {
    writeDeadline_ = deadline;
    const char* next = turnedAwayReply().data();
    size_t left = turnedAwayReply().size();
    while (left > 0) {
        // Uses send to get past the eviction test in write, and loops because one call may take
        // only part of the reply.
        const ssize_t n = send(next, left);
        if (n <= 0) return false;
        next += n;
        left -= static_cast<size_t>(n);
    }
    // Set only after the whole reply is out, unlike in write, where the first bytes are enough.
    replied_ = true;
    return true;
}

bool DeadlineStream::is_readable() const {
    return begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0) || waitFor(Want::Read, readDeadline_);
}

bool DeadlineStream::is_writable() const { return waitFor(Want::Write, writeDeadline_); }

ssize_t DeadlineStream::fill() {
    for (;;) {
        if (ssl_) {
            ERR_clear_error();
            int n = SSL_read(ssl_, buffer_, sizeof buffer_);
            if (n > 0) return n;
            int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_WANT_READ) {
                if (!waitFor(Want::Read, readDeadline_)) return -1;
            } else if (error == SSL_ERROR_WANT_WRITE) {
                // TLS may have to write before it can read on. The wait still runs against the
                // read deadline, since a read is what was asked for.
                if (!waitFor(Want::Write, readDeadline_)) return -1;
            } else {
                // A close announced by the peer is the end of the stream, 0; anything else here is
                // an error.
                return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
            }
        } else {
            // The socket has to be non-blocking: a blocking one would wait inside recv, where
            // neither the deadline nor an eviction reaches it.
            ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            if (n >= 0) return n;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitFor(Want::Read, readDeadline_)) return -1;
            } else if (errno != EINTR) {
                return -1;
            }
        }
    }
}

ssize_t DeadlineStream::read(char* ptr, size_t size) {
    if (begin_ == end_) {
        ssize_t n = fill();
        // End of stream and errors go straight to the caller and leave the buffer empty, so a
        // later read asks the socket again.
        if (n <= 0) return n;
        begin_ = 0;
        end_ = static_cast<size_t>(n);
    }
    // With 100 bytes buffered and a size of 30, 30 are copied and 70 stay for the next call.
    size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
    // Tested up front, because a socket that takes the bytes at once never gets to the eviction
    // test in waitFor.
    if (evicted()) return -1;
    const ssize_t n = send(ptr, size);
    if (n > 0) replied_ = true;
    return n;
}

ssize_t DeadlineStream::send(const char* ptr, size_t size) {
    // SSL_write must not be given a length of zero.
    if (size == 0) return 0;
    for (;;) {
        if (ssl_) {
            ERR_clear_error();
            // SSL_write takes its length as an int, and 1 << 30 fits in one. The result tells the
            // caller how much was taken, so the rest of a larger piece can follow in another call.
            int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
            if (n > 0) return n;
            int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_WANT_WRITE) {
                // The next round passes the same pointer and length, as OpenSSL by default
                // requires when a write is retried.
                if (!waitFor(Want::Write, writeDeadline_)) return -1;
            } else if (error == SSL_ERROR_WANT_READ) {
                if (!waitFor(Want::Read, writeDeadline_)) return -1;
            } else {
                return -1;
            }
        } else {
            // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which
            // by default ends the process; with it the call just fails and -1 is returned.
            ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitFor(Want::Write, writeDeadline_)) return -1;
            } else if (errno != EINTR) {
                return -1;
            }
        }
    }
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    endpointOf(fd_, ::getpeername, ip, port);
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
    endpointOf(fd_, ::getsockname, ip, port);
}

}  // namespace standin

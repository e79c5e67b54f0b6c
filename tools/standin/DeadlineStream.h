#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>

#include "Eviction.h"

namespace standin {

// The address of the peer of a connected socket ("" when unknown).
std::string remoteAddressOf(int fd);

// One client connection, plain or TLS, as the HTTP layer reads and writes
// it. The socket is non-blocking: every wait is a poll bounded by the
// per-operation time-out, by the current deadline, by the server stopping
// and by the connection's eviction, so no client can hold a worker longer
// than they allow. An evicted connection reads and writes nothing more
// through the HTTP layer; only turnAway() still answers on it.
class DeadlineStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::chrono::milliseconds perOperation;
        const std::atomic<socket_t>* listening;  // INVALID_SOCKET once the server stops
        const Eviction* eviction;                // raised when the connection is to make room
    };

    // ssl may be null for plain HTTP; the stream owns neither.
    DeadlineStream(int fd, SSL* ssl, Limits limits);

    // Runs the TLS handshake (nothing for plain HTTP) within the deadline.
    bool handshake(Clock::time_point deadline);
    // Waits for the first byte of the next request.
    bool waitForRequest(std::chrono::milliseconds idleLimit);
    // A request begins: its reads and writes must be done by these points
    // in time.
    void beginRequest(Clock::time_point read, Clock::time_point write);
    bool evicted() const { return limits_.eviction->raised(); }
    // Whether any of a reply to the current request went out.
    bool replied() const { return replied_; }
    // Answers 503 with Retry-After, the service being too busy to take the
    // request: the answer to a connection turned away for load.
    bool turnAway(Clock::time_point deadline);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    enum class Want { Read, Write };
    // Polls for the socket until ready, the deadline, the per-operation
    // limit or the server's stop, whichever comes first.
    bool waitFor(Want want, Clock::time_point deadline) const;
    ssize_t fill();
    ssize_t send(const char* ptr, size_t size);

    int fd_;
    SSL* ssl_;
    Limits limits_;
    Clock::time_point readDeadline_;
    Clock::time_point writeDeadline_;
    bool replied_ = false;
    // The HTTP layer reads headers a byte at a time.
    char buffer_[4096];
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace standin

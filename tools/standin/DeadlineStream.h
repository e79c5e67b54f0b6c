#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>

namespace standin {

// The address of the peer of a connected socket ("" when unknown).
std::string remoteAddressOf(int fd);

// One client connection, plain or TLS, as the HTTP layer reads and writes
// it. The socket is non-blocking: every wait is a poll bounded by the
// per-operation time-out, by the current deadline and by the server
// stopping, so no client can hold a worker longer than they allow.
class DeadlineStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::chrono::milliseconds perOperation;
        const std::atomic<socket_t>* listening;  // INVALID_SOCKET once the server stops
    };

    // ssl may be null for plain HTTP; the stream owns neither.
    DeadlineStream(int fd, SSL* ssl, Limits limits);

    // Runs the TLS handshake (nothing for plain HTTP) within the deadline.
    bool handshake(Clock::time_point deadline);
    // Waits for the first byte of the next request.
    bool waitForRequest(std::chrono::milliseconds idleLimit);
    // Reads and writes must be done by these points in time.
    void setDeadlines(Clock::time_point read, Clock::time_point write);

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

    int fd_;
    SSL* ssl_;
    Limits limits_;
    Clock::time_point readDeadline_;
    Clock::time_point writeDeadline_;
    // The HTTP layer reads headers a byte at a time.
    char buffer_[4096];
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace standin

/*
 * Closes sockets on a background thread after dropping what their peers still send.
 * closeAfterDraining() puts a descriptor in arrived_ under the mutex and writes to an eventfd;
 * run() moves it into a list of its own, and drainReady() polls that list until each socket is
 * done. Only arrived_, count_ and stopping_ are shared, so the thread reads, polls and closes
 * without the lock. The destructor stops the thread, which closes what is left.
 */
#include "SocketCloser.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace standin {

namespace {

void closeNow(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Reads and drops what has come; true once the socket is done with: the
// peer closed, failed, or sent more than may be dropped.
bool dropArrived(int fd, size_t& dropped) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // An empty queue is the only error that keeps the socket open; it means the peer may still
        // send.
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        if (n == 0) return true;
        dropped += static_cast<size_t>(n);
        // The total lives in the caller's entry, so the limit holds across many wakeups and not
        // just for one call.
        if (dropped >= SocketCloser::kMostDrainedBytes) return true;
    }
}

}  // namespace

SocketCloser::SocketCloser() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wakeFd_ < 0) throw std::runtime_error("no eventfd for closing sockets");
    // Started in the body, once the eventfd is known to be good, since the thread polls it
    // straight away.
    thread_ = std::thread([this] { run(); });
}

SocketCloser::~SocketCloser() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The flag must be set before this wake: the thread looks at stopping_ only after its poll
    // returns, and that poll may have no timeout.
    wake();
    thread_.join();
    ::close(wakeFd_);
}

void SocketCloser::closeAfterDraining(int fd) {
    ::shutdown(fd, SHUT_WR);
    bool taken = false;
    {
        std::lock_guard lock(mutex_);
        // count_ includes sockets already moved out of arrived_, so the limit covers both lists.
        // Once stopping_ is set nothing more is queued, as the thread may already have taken its
        // last look.
        if (!stopping_ && count_ < kMostDraining) {
            arrived_.push_back({fd, std::chrono::steady_clock::now() + kDrainTime});
            ++count_;
            taken = true;
        }
    }
    if (!taken) {
        closeNow(fd);
        return;
    }
    wake();
}

size_t SocketCloser::draining() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void SocketCloser::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void SocketCloser::run() {
    std::vector<Draining> sockets;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                for (const Draining& socket : arrived_) closeNow(socket.fd);
                break;
            }
            sockets.insert(sockets.end(), arrived_.begin(), arrived_.end());
            arrived_.clear();
        }
        drainReady(sockets);
    }
    for (const Draining& socket : sockets) closeNow(socket.fd);
}

void SocketCloser::drainReady(std::vector<Draining>& sockets) {
    using Clock = std::chrono::steady_clock;
    // Slot 0 is the eventfd, so sockets[i] belongs to polled[i + 1] below.
    std::vector<pollfd> polled{{wakeFd_, POLLIN, 0}};
    auto earliest = Clock::time_point::max();
    for (const Draining& socket : sockets) {
        polled.push_back({socket.fd, POLLIN, 0});
        earliest = std::min(earliest, socket.deadline);
    }
    int timeoutMs = -1;
    if (!sockets.empty()) {
        // Rounded up, because 0.4 ms cut down to 0 would make poll return at once, again and
        // again, until the deadline passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now());
        timeoutMs = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    if (::poll(polled.data(), polled.size(), timeoutMs) < 0 && errno != EINTR) return;
    if (polled[0].revents != 0) {
        // Reading sets the counter back to zero; left alone it would end each later poll at once.
        // run() takes arrived_ after this read, so a handover that comes later still breaks the
        // next wait.
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
    }
    const auto now = Clock::now();
    size_t closed = 0;
    size_t kept = 0;
    for (size_t i = 0; i < sockets.size(); ++i) {
        Draining& socket = sockets[i];
        const bool done =
            (polled[i + 1].revents != 0 && dropArrived(socket.fd, socket.dropped)) || now >= socket.deadline;
        if (done) {
            closeNow(socket.fd);
            ++closed;
        } else {
            // Moves the kept entries forward in place. With three sockets and the middle one done,
            // the third goes to index 1 and the list is cut to two; kept never passes i, so no
            // unread entry is overwritten.
            sockets[kept++] = socket;
        }
    }
    sockets.resize(kept);
    if (closed == 0) return;
    std::lock_guard lock(mutex_);
    // Places are given back only after the descriptors are closed, so count_ never falls below the
    // number still open here.
    count_ -= closed;
}

}  // namespace standin

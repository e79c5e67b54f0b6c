#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace standin {

// Closes sockets whose replies left part of a request unread. Closing with
// unread data sends a reset, which can make the client lose the reply, so
// what the peer still sends is read and dropped for a moment first. That
// is done here, for every such socket at once on one thread of its own: a
// worker that did it held its connection's place for up to the whole
// moment, and connections evicted in numbers (each answered 503) then kept
// most workers from taking new ones.
class SocketCloser {
public:
    static constexpr std::chrono::milliseconds kDrainTime{500};
    static constexpr size_t kMostDrainedBytes = 4 * 1024 * 1024;
    // Sockets drained at once; one past them is closed at once instead, so
    // a flood of such connections cannot take every descriptor.
    static constexpr size_t kMostDraining = 1024;

    SocketCloser();
    ~SocketCloser();
    SocketCloser(const SocketCloser&) = delete;
    SocketCloser& operator=(const SocketCloser&) = delete;

    // Takes over fd: ends its sending half now and closes it once the peer
    // has closed, kDrainTime has passed or kMostDrainedBytes were dropped.
    void closeAfterDraining(int fd);
    // Sockets still being drained.
    size_t draining() const;

private:
    struct Draining {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        size_t dropped = 0;
    };

    void run();
    void wake();
    // Waits for the sockets, or for more to be handed over, and drops what
    // has come, closing those that are done.
    void drainReady(std::vector<Draining>& sockets);

    mutable std::mutex mutex_;
    std::vector<Draining> arrived_;  // handed over, not yet watched by the thread
    size_t count_ = 0;               // handed over and not closed yet
    bool stopping_ = false;
    int wakeFd_ = -1;  // an eventfd that breaks the thread's wait
    std::thread thread_;
};

}  // namespace standin

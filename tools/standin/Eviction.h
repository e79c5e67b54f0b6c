#pragma once

#include <atomic>

namespace standin {

// A connection's notice that it is to make room for a newer one: a flag,
// and an eventfd that its worker waits on beside the socket, so the worker
// hears of it at once. Looking at the flag every 100 ms instead held each
// evicted connection's worker for up to that long, and a crowd of silent
// connections then kept new ones waiting for seconds.
class Eviction {
public:
    Eviction();
    ~Eviction();
    Eviction(const Eviction&) = delete;
    Eviction& operator=(const Eviction&) = delete;

    bool raised() const { return raised_.load(); }
    // Readable while the eviction is raised; -1 when no eventfd could be
    // made, and then only the flag tells.
    int wakeFd() const { return wakeFd_; }

    void raise();
    // The connection stays after all: the flag and the eventfd are cleared.
    void withdraw();

private:
    std::atomic<bool> raised_{false};
    int wakeFd_;
};

}  // namespace standin

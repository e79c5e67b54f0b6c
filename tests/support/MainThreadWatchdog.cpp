#include "MainThreadWatchdog.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace testing_support {
namespace {

long long nsOf(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// How often the watched thread's time is read: what it costs is nothing
// beside a lay-out, and it bounds how far past its limit the end comes.
constexpr std::chrono::milliseconds kLookEvery{100};

}  // namespace

MainThreadWatchdog::MainThreadWatchdog(long long mostMs, std::string what)
    : mostMs_(mostMs), what_(std::move(what)) {
    ::pthread_getcpuclockid(::pthread_self(), &clock_);
    startNs_ = nsOf(clock_);
    watcher_ = std::thread([this] { watch(); });
}

MainThreadWatchdog::~MainThreadWatchdog() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    watcher_.join();
}

long long MainThreadWatchdog::spentMs() const { return (nsOf(clock_) - startNs_) / 1'000'000; }

void MainThreadWatchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stopped_.wait_for(lock, kLookEvery, [this] { return stop_; })) {
        if (spentMs() <= mostMs_) continue;
        std::fprintf(stderr, "The main thread spent %lld ms of its own processor time, past the %lld ms %s\n",
                     spentMs(), mostMs_, what_.c_str());
        std::fflush(stderr);
        std::abort();
    }
}

}  // namespace testing_support

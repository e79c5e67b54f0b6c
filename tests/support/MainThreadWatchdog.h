#pragma once

#include <time.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

// Ends the test process, saying why, once the thread that made it has
// spent more than `mostMs` of its own processor time from then on. A page
// whose lay-out freezes the main thread keeps it inside Qt, where no wait
// of the test looks again: without this the test would hang until ctest's
// limit. Processor time, so that a busy machine only makes it later.
class MainThreadWatchdog {
public:
    MainThreadWatchdog(long long mostMs, std::string what);
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

private:
    void watch();
    long long spentMs() const;

    const long long mostMs_;
    const std::string what_;
    clockid_t clock_{};
    long long startNs_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread watcher_;
};

}  // namespace testing_support

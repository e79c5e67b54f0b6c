#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace standin {

struct InjectedFailure {
    int status = 500;
    std::string body;
};

// Failures and stalls that a test asks for, used up one request at a time.
class FaultInjector {
public:
    void failNext(int count, InjectedFailure failure);
    void stallNext(int count, int milliseconds);

    std::optional<InjectedFailure> takeFailure();
    // Holds the calling request back if a stall is pending; returns early
    // once release() is called, so a stopping server need not wait.
    void stallIfAsked();
    void release();

private:
    std::mutex mutex_;
    int failuresLeft_ = 0;
    InjectedFailure failure_;
    int stallsLeft_ = 0;
    int stallMs_ = 0;
    bool released_ = false;
    std::condition_variable wake_;
};

}  // namespace standin

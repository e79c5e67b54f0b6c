/*
 * Counts down planned failures and stalls under one mutex; planning again replaces what was left
 * instead of adding to it.
 */
#include "FaultInjector.h"

#include <chrono>

namespace standin {

void FaultInjector::failNext(int count, InjectedFailure failure) {
    std::lock_guard lock(mutex_);
    failuresLeft_ = count;
    failure_ = std::move(failure);
}

void FaultInjector::stallNext(int count, int milliseconds) {
    std::lock_guard lock(mutex_);
    stallsLeft_ = count;
    stallMs_ = milliseconds;
}

std::optional<InjectedFailure> FaultInjector::takeFailure() {
    std::lock_guard lock(mutex_);
    if (failuresLeft_ <= 0) return std::nullopt;
    --failuresLeft_;
    return failure_;
}

void FaultInjector::stallIfAsked() {
    std::unique_lock lock(mutex_);
    if (stallsLeft_ <= 0) return;
    --stallsLeft_;
    // The wait gives up the mutex, so other requests can take their faults meanwhile. Once
    // released_ is set, later stalls end at once.
    wake_.wait_for(lock, std::chrono::milliseconds(stallMs_), [this] { return released_; });
}

void FaultInjector::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    wake_.notify_all();
}

}  // namespace standin

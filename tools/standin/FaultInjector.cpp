#include "FaultInjector.h"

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

std::optional<int> FaultInjector::takeStall() {
    std::lock_guard lock(mutex_);
    if (stallsLeft_ <= 0) return std::nullopt;
    --stallsLeft_;
    return stallMs_;
}

}  // namespace standin

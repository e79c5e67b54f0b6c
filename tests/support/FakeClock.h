/*
 * Tests move time by hand: the source given to platform::Clock reads now_ through this object, so
 * set() and advanceSeconds() change what it answers next.
 */
#pragma once

#include "platform/Clock.h"

namespace testing_support {

// Makes platform::Clock answer a set time until destroyed.
class FakeClock {
public:
    explicit FakeClock(QDateTime start) : now_(std::move(start)) {
        platform::Clock::setSource([this] { return now_; });
    }
    // Without this the lambda would outlive the now_ it reads.
    ~FakeClock() { platform::Clock::setSource({}); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void set(QDateTime now) { now_ = std::move(now); }
    void advanceSeconds(qint64 seconds) { now_ = now_.addSecs(seconds); }
    QDateTime now() const { return now_; }

private:
    QDateTime now_;
};

}  // namespace testing_support

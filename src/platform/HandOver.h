#pragma once

#include <mutex>
#include <utility>

namespace platform {

// Qt hands a queued call to the receiving thread under its own locks, which
// ThreadSanitizer cannot see (Qt is not built with it). A call posted while
// holding this lock, and run after taking it once more, is ordered after
// everything its poster wrote before posting, in a way the sanitizer sees.
// Recursive: Qt destroys a call it cannot deliver while the poster holds it.
std::recursive_mutex& handOverLock();

// A queued call that takes the hand-over lock before it runs, and before
// what it carries is destroyed (also when it never runs: its receiver went).
template <typename Fn>
class HandedOver {
public:
    explicit HandedOver(Fn fn) : fn_(std::move(fn)) {}
    HandedOver(HandedOver&&) noexcept = default;
    HandedOver& operator=(HandedOver&&) = delete;
    HandedOver(const HandedOver&) = delete;
    HandedOver& operator=(const HandedOver&) = delete;
    ~HandedOver() { takeOver(); }

    void operator()() {
        takeOver();
        fn_();
    }

private:
    static void takeOver() { const std::lock_guard lock(handOverLock()); }

    Fn fn_;
};

}  // namespace platform

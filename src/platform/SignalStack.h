#pragma once

#include <cstddef>

namespace platform {

// An alternate stack for signal handlers on the calling thread, so a crash
// handler can still run when the thread's own stack has overflowed. Each
// thread has its own; the stack set before is put back when this goes.
// Lives on the thread that made it and must go on that thread.
class SignalStack {
public:
    static constexpr std::size_t kBytes = 256 * 1024;

    SignalStack();
    ~SignalStack();
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

    // True when the stack is in place.
    bool installed() const { return installed_; }

private:
    void* memory_ = nullptr;
    std::size_t mappedBytes_ = 0;
    bool installed_ = false;
    // The thread's alternate stack before this one (stack_t's fields).
    void* previousBase_ = nullptr;
    std::size_t previousSize_ = 0;
    int previousFlags_ = 0;
};

}  // namespace platform

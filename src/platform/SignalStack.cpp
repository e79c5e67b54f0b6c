#include "platform/SignalStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

SignalStack::SignalStack() {
    // A guard page below the stack turns an overflow of the handler itself
    // into a fault instead of a write into whatever lies below.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    mappedBytes_ = kBytes + page;
    void* memory = ::mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    memory_ = memory;
    ::mprotect(memory_, page, PROT_NONE);

    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory_) + page;
    stack.ss_size = kBytes;
    stack_t previous{};
    if (::sigaltstack(&stack, &previous) != 0) return;
    previousBase_ = previous.ss_sp;
    previousSize_ = previous.ss_size;
    previousFlags_ = previous.ss_flags & SS_DISABLE;
    installed_ = true;
}

SignalStack::~SignalStack() {
    if (installed_) {
        stack_t previous{};
        previous.ss_sp = previousBase_;
        previous.ss_size = previousSize_;
        previous.ss_flags = previousFlags_;
        ::sigaltstack(&previous, nullptr);
    }
    if (memory_ != nullptr) ::munmap(memory_, mappedBytes_);
}

}  // namespace platform

/*
 * Pairs an atomic flag with an eventfd, so that raising wakes a poll on the descriptor and
 * withdrawing makes it quiet again.
 */
#include "Eviction.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace standin {

Eviction::Eviction() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Eviction::~Eviction() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Eviction::raise() {
    // Set before the write, so a worker woken by the eventfd already finds the flag raised.
    raised_ = true;
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void Eviction::withdraw() {
    raised_ = false;
    if (wakeFd_ < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
}

}  // namespace standin

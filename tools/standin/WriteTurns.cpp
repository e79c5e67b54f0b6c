/*
 * Orders writers before they reach the write lock. A Turn first registers as small or large under
 * mutex_, then locks writeLock_, and its destructor undoes both and wakes the large writes waiting
 * on changed_. Only large writes wait on that condition; small ones go straight to the write lock.
 */
#include "WriteTurns.h"

namespace standin {

WriteTurns::Turn::Turn(WriteTurns& owner, Size size) : owner_(owner), size_(size) {
    if (size_ == Size::Large) {
        owner_.takeLargeTurn();
    } else {
        std::lock_guard lock(owner_.mutex_);
        ++owner_.smallPending_;
    }
    // When a constructor throws, its destructor does not run, so the registration is taken back
    // here.
    try {
        lock_ = std::unique_lock(owner_.writeLock_);
    } catch (...) {
        size_ == Size::Large ? owner_.endLargeTurn() : owner_.endSmallTurn();
        throw;
    }
    if (size_ == Size::Small) {
        std::lock_guard lock(owner_.mutex_);
        ++owner_.smallTaken_;
    }
}

WriteTurns::Turn::~Turn() {
    // Unlocked first, so that a large write woken by the end of this turn does not find the lock
    // still held by it.
    lock_.unlock();
    size_ == Size::Large ? owner_.endLargeTurn() : owner_.endSmallTurn();
}

// Waits until the large writes that came earlier are done and no small
// write waits or writes, or kMostSmallFirst of them have gone first.
void WriteTurns::takeLargeTurn() {
    std::unique_lock lock(mutex_);
    const size_t ticket = nextLargeTicket_++;
    // If smallTaken_ is 10 on arrival, the large write may go once it reaches 74, even with small
    // writes still pending.
    const size_t smallBefore = smallTaken_;
    changed_.wait(lock, [this, ticket, smallBefore] {
        return ticket == largeTurn_ && !largeUnderWay_ &&
               (smallPending_ == 0 || smallTaken_ - smallBefore >= kMostSmallFirst);
    });
    largeUnderWay_ = true;
    ++largeTurn_;
}

void WriteTurns::endLargeTurn() {
    {
        std::lock_guard lock(mutex_);
        largeUnderWay_ = false;
    }
    changed_.notify_all();
}

void WriteTurns::endSmallTurn() {
    {
        std::lock_guard lock(mutex_);
        --smallPending_;
    }
    changed_.notify_all();
}

size_t WriteTurns::smallPending() const {
    std::lock_guard lock(mutex_);
    return smallPending_;
}

size_t WriteTurns::largeAsked() const {
    std::lock_guard lock(mutex_);
    return nextLargeTicket_;
}

bool WriteTurns::largeUnderWay() const {
    std::lock_guard lock(mutex_);
    return largeUnderWay_;
}

}  // namespace standin

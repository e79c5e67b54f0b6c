/*
 * Hands out pooled read connections as leases, each inside an open transaction. acquire() waits
 * until mayStart() allows the read, takes or opens a connection and begins; the lease's destructor
 * ends the read and returns the connection. One mutex guards the counters and one condition
 * variable serves all waiters, so changes that may let someone go on are followed by notify_all().
 * Large reads are counted twice, as leased and as reading, because finishReading() ends the second
 * before the first.
 */
#include "SqliteReaders.h"

#include <utility>

namespace standin {

SqliteReaders::SqliteReaders(std::string path, size_t mostLarge, size_t keptForSmall)
    : path_(std::move(path)), mostLarge_(mostLarge), most_(mostLarge + keptForSmall) {}

// Called with mutex_ held.
bool SqliteReaders::mayStart(Size size) const {
    const bool connection = !idle_.empty() || opened_ < most_;
    if (size == Size::Small) return connection;
    // With mostLarge 2 and keptForSmall 3, most_ is 5: a third large read waits here even if
    // connections are idle, which leaves three for small ones.
    return connection && !largeHeldBack_ && largeLeased_ < mostLarge_;
}

SqliteReaders::Lease SqliteReaders::acquire(Size size) {
    std::unique_lock lock(mutex_);
    if (size == Size::Large) {
        // Large reads go in the order they came, so none waits for ever
        // while others keep coming.
        const size_t ticket = nextLargeTicket_++;
        changed_.wait(lock, [this, ticket] { return ticket == largeTurn_ && mayStart(Size::Large); });
        // Passing the turn on wakes the next ticket's holder, which may be allowed to start at
        // once.
        ++largeTurn_;
        ++largeLeased_;
        ++largeReading_;
        changed_.notify_all();
    } else {
        changed_.wait(lock, [this] { return mayStart(Size::Small); });
    }
    std::unique_ptr<SqliteDb> db;
    try {
        db = takeConnection(lock);
        if (lock.owns_lock()) lock.unlock();
        // A plain BEGIN is deferred: the state of the data is fixed by the first statement that
        // reads, not by this line.
        db->exec("BEGIN");
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        // db is set only if BEGIN failed. When opening failed, takeConnection() has already taken
        // the count back, so it is not lowered twice.
        if (db) --opened_;  // dropped: it could not begin a read
        if (size == Size::Large) {
            --largeLeased_;
            --largeReading_;
        }
        changed_.notify_all();
        throw;
    }
    return Lease(*this, std::move(db), size);
}

// An idle connection, or a new one opened outside the lock.
std::unique_ptr<SqliteDb> SqliteReaders::takeConnection(std::unique_lock<std::mutex>& lock) {
    if (!idle_.empty()) {
        auto db = std::move(idle_.back());
        idle_.pop_back();
        return db;
    }
    // Counted before the lock is released, so threads opening at the same time cannot together
    // pass most_.
    ++opened_;
    lock.unlock();
    try {
        return std::make_unique<SqliteDb>(path_, SqliteDb::Access::ReadOnly);
    } catch (...) {
        lock.lock();
        --opened_;
        throw;
    }
}

size_t SqliteReaders::largeReadsWaiting() const {
    // With five tickets handed out and largeTurn_ at 3, tickets 3 and 4 are waiting, which gives
    // 2.
    std::lock_guard lock(mutex_);
    // Every ticket handed out whose turn has not come.
    return nextLargeTicket_ - largeTurn_;
}

void SqliteReaders::holdBackLargeReads() {
    std::unique_lock lock(mutex_);
    // Set before the wait, so no new large read can start while the running ones finish. Small
    // reads are neither held back nor waited for.
    largeHeldBack_ = true;
    changed_.wait(lock, [this] { return largeReading_ == 0; });
}

void SqliteReaders::letLargeReadsGo() {
    {
        std::lock_guard lock(mutex_);
        largeHeldBack_ = false;
    }
    changed_.notify_all();
}

void SqliteReaders::endRead(Size size) {
    if (size != Size::Large) return;
    {
        std::lock_guard lock(mutex_);
        --largeReading_;
    }
    changed_.notify_all();
}

void SqliteReaders::giveBack(std::unique_ptr<SqliteDb> db, Size size) {
    {
        std::lock_guard lock(mutex_);
        if (db) {
            idle_.push_back(std::move(db));
        } else {
            // A null db means its COMMIT failed. Lowering the count lets a later read open a fresh
            // connection in its place.
            --opened_;
        }
        if (size == Size::Large) --largeLeased_;
    }
    changed_.notify_all();
}

SqliteReaders::Lease::Lease(SqliteReaders& owner, std::unique_ptr<SqliteDb> db, Size size)
    : owner_(owner), db_(std::move(db)), size_(size) {}

void SqliteReaders::Lease::finishReading() {
    // The destructor calls this too, so an early call must not end the read or lower largeReading_
    // a second time.
    if (!reading_) return;
    reading_ = false;
    try {
        db_->exec("COMMIT");
    } catch (...) {
        // A connection whose read cannot end is not used again.
        db_.reset();
    }
    owner_.endRead(size_);
}

SqliteReaders::Lease::~Lease() {
    // The read ends before the connection goes back to idle_, as the next lease's BEGIN would fail
    // inside an open transaction.
    finishReading();
    owner_.giveBack(std::move(db_), size_);
}

}  // namespace standin

#include "SqliteReaders.h"

#include <utility>

namespace standin {

SqliteReaders::SqliteReaders(std::string path, size_t most) : path_(std::move(path)), most_(most) {}

SqliteReaders::Lease SqliteReaders::acquire() {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || opened_ < most_; });
    if (!idle_.empty()) {
        auto db = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(db));
    }
    ++opened_;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<SqliteDb>(path_, SqliteDb::Access::ReadOnly));
    } catch (...) {
        std::lock_guard relock(mutex_);
        --opened_;
        returned_.notify_one();
        throw;
    }
}

void SqliteReaders::giveBack(std::unique_ptr<SqliteDb> db) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(db));
    returned_.notify_one();
}

SqliteReaders::Lease::Lease(SqliteReaders& owner, std::unique_ptr<SqliteDb> db)
    : owner_(owner), db_(std::move(db)) {
    db_->exec("BEGIN");
}

SqliteReaders::Lease::~Lease() {
    try {
        db_->exec("COMMIT");
    } catch (...) {
        // A connection whose read cannot end is not used again.
        std::lock_guard lock(owner_.mutex_);
        --owner_.opened_;
        owner_.returned_.notify_one();
        return;
    }
    owner_.giveBack(std::move(db_));
}

}  // namespace standin

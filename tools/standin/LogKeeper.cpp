#include "LogKeeper.h"

#include <pthread.h>

#include <chrono>

#include "SqliteReaders.h"

namespace standin {

namespace {

// Tries at cutting the log back, each after the last small read in the way
// has had time to end.
constexpr int kTruncateTries = 20;
constexpr std::chrono::milliseconds kBetweenTries{1};
// The wait before a log that could not be cut back is tried again.
constexpr std::chrono::milliseconds kRetryAfter{50};

}  // namespace

LogKeeper::LogKeeper(SqliteDb& writer, SqliteReaders& readers)
    : writer_(writer), readers_(readers), own_(writer.path()) {
    // Its checkpoints never wait: what is in their way is tried again later.
    own_.exec("PRAGMA busy_timeout = 0");
    {
        std::lock_guard lock(writer_.mutex());
        writer_.watchCommits([this](int pages) {
            if (pages < kMostLogPages) return;
            {
                std::lock_guard wantLock(mutex_);
                wanted_ = true;
            }
            wake_.notify_one();
        });
    }
    thread_ = std::thread([this] { run(); });
}

LogKeeper::~LogKeeper() {
    {
        std::lock_guard lock(writer_.mutex());
        writer_.watchCommits(nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LogKeeper::run() {
    // Named, so that what its checkpoints write can be told from the rest.
    pthread_setname_np(pthread_self(), "log keeper");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return wanted_ || stopping_; });
        if (stopping_) return;
        wanted_ = false;
        lock.unlock();
        const bool emptied = emptyLog();
        lock.lock();
        if (!emptied) {
            wake_.wait_for(lock, kRetryAfter, [this] { return stopping_; });
            wanted_ = true;
        }
    }
}

bool LogKeeper::emptyLog() {
    readers_.holdBackLargeReads();
    bool emptied = false;
    try {
        // Copies what it can into the database file while writes go on.
        own_.query("PRAGMA wal_checkpoint(PASSIVE)");
        for (int attempt = 0; attempt < kTruncateTries && !emptied; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(kBetweenTries);
            emptied = truncateNow();
        }
    } catch (...) {
        // A failed checkpoint leaves the log as it was; it is tried again.
    }
    readers_.letLargeReadsGo();
    return emptied;
}

// Copies the pages written since and cuts the log back to nothing, with
// the write lock held so that no commit comes in between; gives up at once
// when a read still uses an older state.
bool LogKeeper::truncateNow() {
    std::lock_guard lock(writer_.mutex());
    const auto result = own_.query("PRAGMA wal_checkpoint(TRUNCATE)");
    const bool emptied = !result.empty() && intOf(result[0][0]) == 0;
    if (emptied) {
        // Commits before this one asked for what is now done.
        std::lock_guard wantLock(mutex_);
        wanted_ = false;
    }
    return emptied;
}

}  // namespace standin

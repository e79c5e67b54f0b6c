#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "SqliteDb.h"

namespace standin {

class SqliteReaders;

// Empties the database's write-ahead log once a commit leaves it past
// kMostLogPages (about 4 MiB), on a thread and a connection of its own, so
// that no commit copies the log and nothing that holds the write lock
// waits for a read.
//
// A log can start afresh only when no read still uses a state of the data
// older than its last commit. Reads keep overlapping under load, so
// without a pause the log grew without end (670 MB in 30 s); a checkpoint
// that waits for them while holding the write lock held up every write
// for seconds. Here new large reads wait a moment instead: those under way
// finish reading, the log is copied into the database file while writes go
// on, and then, with the write lock held only for the pages written since,
// it is cut back to nothing without waiting for anyone. Small reads take
// microseconds and are not held back; one that is in the way makes it try
// again shortly.
class LogKeeper {
public:
    static constexpr int kMostLogPages = 1000;

    LogKeeper(SqliteDb& writer, SqliteReaders& readers);
    ~LogKeeper();
    LogKeeper(const LogKeeper&) = delete;
    LogKeeper& operator=(const LogKeeper&) = delete;

private:
    void run();
    bool emptyLog();
    bool truncateNow();

    SqliteDb& writer_;
    SqliteReaders& readers_;
    SqliteDb own_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace standin

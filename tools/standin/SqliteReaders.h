#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SqliteDb.h"

namespace standin {

// Read-only connections to the database file beside the one that writes.
// The file keeps a write-ahead log, so each of them reads one consistent
// state of the data while the writer goes on writing: no read takes the
// write lock, and a long read (all of /sessions) holds up no write.
//
// Large reads take at most mostLarge connections at once, in the order they
// asked, which also bounds the memory they take together; the others are
// kept for small reads (a token check, one member's record), which
// therefore never wait behind large ones. Connections are opened when
// first needed.
class SqliteReaders {
public:
    enum class Size { Small, Large };

    SqliteReaders(std::string path, size_t mostLarge, size_t keptForSmall);

    // One connection, in use until the lease ends; statements on it read
    // one state of the data until finishReading() or the end of the lease.
    class Lease {
    public:
        // Takes over db, which has begun its read.
        Lease(SqliteReaders& owner, std::unique_ptr<SqliteDb> db, Size size);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        SqliteDb& db() { return *db_; }
        // Ends the read, so that the state it read no longer holds back the
        // emptying of the write-ahead log; the lease still counts as one of
        // the large reads until it ends, while the read's result is built.
        void finishReading();

    private:
        SqliteReaders& owner_;
        std::unique_ptr<SqliteDb> db_;
        Size size_;
        bool reading_ = true;
    };

    Lease acquire(Size size);

    // Large reads waiting for their turn.
    size_t largeReadsWaiting() const;

    // Holds back new large reads and waits until none is reading; the log
    // can then be emptied without waiting for a read that began earlier.
    void holdBackLargeReads();
    void letLargeReadsGo();

private:
    bool mayStart(Size size) const;
    std::unique_ptr<SqliteDb> takeConnection(std::unique_lock<std::mutex>& lock);
    void endRead(Size size);
    void giveBack(std::unique_ptr<SqliteDb> db, Size size);

    const std::string path_;
    const size_t mostLarge_;
    const size_t most_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<SqliteDb>> idle_;
    size_t opened_ = 0;
    size_t largeLeased_ = 0;
    size_t largeReading_ = 0;
    size_t nextLargeTicket_ = 0;  // handed to the next large read that asks
    size_t largeTurn_ = 0;        // the ticket whose turn it is
    bool largeHeldBack_ = false;
};

}  // namespace standin

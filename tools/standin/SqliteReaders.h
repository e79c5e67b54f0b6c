#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SqliteDb.h"

namespace standin {

// A few read-only connections to the database file beside the one that
// writes. The file keeps a write-ahead log, so each of them reads one
// consistent state of the data while the writer goes on writing: a long
// read (all of /sessions) holds up no write, and no write holds up a read.
// Connections are opened when first needed; a read that finds all of them
// in use waits for one.
class SqliteReaders {
public:
    SqliteReaders(std::string path, size_t most);

    // One connection, in use until the lease ends; statements on it read
    // one state of the data until then.
    class Lease {
    public:
        Lease(SqliteReaders& owner, std::unique_ptr<SqliteDb> db);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        SqliteDb& db() { return *db_; }

    private:
        SqliteReaders& owner_;
        std::unique_ptr<SqliteDb> db_;
    };

    Lease acquire();

private:
    void giveBack(std::unique_ptr<SqliteDb> db);

    const std::string path_;
    const size_t most_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<SqliteDb>> idle_;
    size_t opened_ = 0;
};

}  // namespace standin

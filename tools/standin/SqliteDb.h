#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace standin {

// A thin owner of one SQLite connection. Every caller holds mutex() while it
// uses the connection, so the server's worker threads never interleave
// statements or transactions.
class SqliteDb {
public:
    using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;
    using Row = std::vector<Value>;

    // ReadOnly opens the file as it is, for reads beside the connection
    // that writes (see SqliteReaders).
    enum class Access { ReadWrite, ReadOnly };

    explicit SqliteDb(const std::string& path, Access access = Access::ReadWrite);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    std::mutex& mutex() { return mutex_; }
    const std::string& path() const { return path_; }

    // Runs statements without parameters (schema, pragmas, BEGIN/COMMIT).
    void exec(const std::string& sql);
    // Runs one statement with positional parameters and returns its rows.
    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {});
    // Rows changed by the last statement.
    int changes() const;
    // Called after each commit, with the mutex held, with the pages the
    // write-ahead log holds; it then takes the place of SQLite's own
    // checkpoint in the commit, which copies the log into the database
    // file while the committing write still holds the lock. An empty
    // watcher brings SQLite's own back. Call with the mutex held.
    void watchCommits(std::function<void(int logPages)> watcher);

private:
    sqlite3_stmt* prepared(const std::string& sql);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::function<void(int)> commitWatcher_;
    // Statements are prepared once and reused: a write of many nodes runs
    // the same few statements thousands of times.
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// BEGIN on construction, ROLLBACK unless commit() was called.
class Transaction {
public:
    explicit Transaction(SqliteDb& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    SqliteDb& db_;
    bool done_ = false;
};

std::string textOf(const SqliteDb::Value& value);
std::int64_t intOf(const SqliteDb::Value& value);

}  // namespace standin

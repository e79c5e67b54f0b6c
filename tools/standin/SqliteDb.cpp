/*
 * Wraps one SQLite connection: it opens and configures the file, runs SQL, and turns column values
 * into variants and back. query() takes its statement from prepared(), which keeps one per SQL
 * text, then binds, steps and collects all rows before returning. Failures surface as
 * std::runtime_error carrying SQLite's message. Transaction brackets several calls on the same
 * connection and rolls back when it is left without a commit.
 */
#include "SqliteDb.h"

#include <sqlite3.h>

#include <stdexcept>

namespace standin {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void bind(sqlite3* db, sqlite3_stmt* stmt, int index, const SqliteDb::Value& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt, index, *number);
    } else {
        // The length is passed on its own, so text with zero bytes inside is stored whole.
        const auto& text = std::get<std::string>(value);
        // Bound without a copy: query() clears the bindings before it
        // returns, while the caller's values still live.
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    if (rc != SQLITE_OK) fail(db, "binding a value");
}

SqliteDb::Value column(sqlite3_stmt* stmt, int index) {
    switch (sqlite3_column_type(stmt, index)) {
        case SQLITE_NULL:
            return nullptr;
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt, index));
        // Text, blobs and floating-point values all end up here as strings. The blob call comes
        // first because it may convert the value, and the byte count must be that of the converted
        // form. An empty blob yields a null pointer, hence the fallback to "".
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, index));
            return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, index)));
        }
    }
}

// Pages after which SQLite's own checkpoint runs in a commit.
constexpr int kSqliteCheckpointPages = 1000;

}  // namespace

SqliteDb::SqliteDb(const std::string& path, Access access) : path_(path) {
    const int mode =
        access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db_, mode | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message belongs to that
        // handle, so it is copied before the close, and the close is done here because a throwing
        // constructor never reaches the destructor.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    // A statement that meets another connection's lock retries for up to five seconds before it
    // fails.
    sqlite3_busy_timeout(db_, 5000);
    if (access == Access::ReadOnly) return;
    // A checkpointed write-ahead log is cut back to a few MiB, not kept at
    // the size of the largest transaction. The writer keeps 32 MiB of pages
    // (SQLite's default is 2 MiB): a write replacing a record of 9,000
    // keys read most of its pages back from the file.
    exec(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
        " PRAGMA journal_size_limit=4194304; PRAGMA cache_size=-32768;");
}

SqliteDb::~SqliteDb() {
    // Statements go first: sqlite3_close() refuses to close a connection that still has some.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

sqlite3_stmt* SqliteDb::prepared(const std::string& sql) {
    // The SQL text itself is the key and entries stay until the destructor, so values belong in
    // the parameters. Text with values written into it would add a statement for each value.
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        fail(db_, "preparing a statement");
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

void SqliteDb::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates this message, so it is copied and freed before the throw.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("SQL failed: " + message);
    }
}

std::vector<SqliteDb::Row> SqliteDb::query(const std::string& sql, const std::vector<Value>& params) {
    sqlite3_stmt* stmt = prepared(sql);
    // Leaves the statement ready for its next use, also after a failure.
    struct Reset {
        sqlite3_stmt* stmt;
        // Runs on the way out of query(), by return or by throw. The error text is built before
        // unwinding starts, so the reset cannot change it.
        ~Reset() {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset{stmt};
    std::vector<Row> rows;
    // SQLite numbers parameters from 1, so params[0] fills the first placeholder. A placeholder
    // with no value given reads as NULL.
    for (size_t i = 0; i < params.size(); ++i) bind(db_, stmt, static_cast<int>(i) + 1, params[i]);
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(db_, "running a statement");
        Row row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) row.push_back(column(stmt, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

int SqliteDb::changes() const { return sqlite3_changes(db_); }

void SqliteDb::watchCommits(std::function<void(int logPages)> watcher) {
    commitWatcher_ = std::move(watcher);
    // The automatic checkpoint is itself a log hook and a connection has room for only one, so
    // setting either removes the other.
    if (!commitWatcher_) {
        sqlite3_wal_autocheckpoint(db_, kSqliteCheckpointPages);
        return;
    }
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<SqliteDb*>(self)->commitWatcher_(pages);
            // Any other code would be reported as an error of the statement that committed,
            // although its data is already in the log.
            return SQLITE_OK;
        },
        this);
}

// IMMEDIATE takes the write lock now. A plain BEGIN would take it at the first write, which can
// fail as busy after the transaction has already read.
Transaction::Transaction(SqliteDb& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!done_) {
        // A destructor must not throw, least of all while another exception is unwinding.
        try {
            db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Set only after COMMIT succeeded, so one that throws is still followed by a ROLLBACK.
    done_ = true;
}

// A number becomes its decimal form, so 42 gives "42", and null gives an empty string.
std::string textOf(const SqliteDb::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    return {};
}

// Text is not parsed: the string "42" gives 0, as null does.
std::int64_t intOf(const SqliteDb::Value& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    return 0;
}

}  // namespace standin

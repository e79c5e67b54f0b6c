#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

namespace modShared {

// While set, every statement CreateQueryVLS builds is written to the log
// with its values filled in. Main thread only.
inline bool LogStatementsVLS = false;

// Type codes of CreateQueryVLS: SQLite's fundamental datatypes, plus a
// Boolean and a 64-bit integer.
enum TypeCode : qint64 {
    kTypeInteger = 1,
    kTypeFloat = 2,
    kTypeText = 3,
    kTypeBlob = 4,
    kTypeNull = 5,
    kTypeBoolean = 100,
    kTypeInt64 = 101,
};

// Owns a prepared SQLite statement and finalizes it when destroyed. It must
// not outlive the connection it was prepared on. Empty when preparing failed;
// the connection's error state then says why.
class PreparedStatement {
public:
    PreparedStatement() = default;
    explicit PreparedStatement(sqlite3_stmt* statement) : statement_(statement) {}
    ~PreparedStatement();
    PreparedStatement(PreparedStatement&& other) noexcept : statement_(other.release()) {}
    PreparedStatement& operator=(PreparedStatement&& other) noexcept;
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }
    // Hands the statement to the caller, who must finalize it.
    sqlite3_stmt* release();

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Prepares the statement (one "?" per parameter) on the open database and
// binds values[i] to parameter i by types[i], for every code in types;
// surplus values are ignored. The returned statement has not been run; the
// caller runs it and tests the database's error state. Values are only ever
// bound, never spliced into the SQL: the text with values filled in goes to
// the log ("[SQL] ...") and nowhere else.
// Throws std::invalid_argument for a null database and std::out_of_range
// when there are fewer values than codes.
PreparedStatement CreateQueryVLS(sqlite3* database, const QString& statement, const QList<qint64>& types,
                                 const QVariantList& values);

// The statement as CreateQueryVLS logs it, without the "[SQL] " prefix.
QString StatementLogText(const QString& statement, const QList<qint64>& types, const QVariantList& values);

}  // namespace modShared

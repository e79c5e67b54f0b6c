/*
 * Reads and changes the local SQLite store. Each method fetches the connection through database()
 * and gives up without logging when there is none. The two writing methods share execute(), which
 * prepares, binds, steps once and logs a failure, so their callers learn nothing of it.
 * GetSessions steps through its result itself and turns each cell into a QVariant with
 * columnValue().
 */
#include "cloud/Sessions.h"

#include <sqlite3.h>

#include "helpers/modShared.h"
#include "platform/AppLog.h"

namespace cloud {
namespace {

// Type codes for CreateQueryVLS, given in the same order as the values they describe.
constexpr qint64 kWholeNumber = 1;
constexpr qint64 kCurrency = 2;
constexpr qint64 kText = 3;

// The connection keeps only the state of its latest call, so this must run before anything else
// uses db.
void logDatabaseError(sqlite3* db) {
    platform::AppLog::app(QStringLiteral("Error: ") + QString::number(sqlite3_errcode(db)) +
                              QStringLiteral(" - ") + QString::fromUtf8(sqlite3_errmsg(db)),
                          true);
}

// Runs a statement that returns no rows; logs the database's error if any.
void execute(sqlite3* db, const QString& sql, const QList<qint64>& types, const QVariantList& values) {
    const modShared::PreparedStatement statement = modShared::CreateQueryVLS(db, sql, types, values);
    if (!statement) {
        logDatabaseError(db);
        return;
    }
    const int result = sqlite3_step(statement.get());
    // One step is enough for a DELETE or an upsert, and the statement is still alive here, so the
    // error is read before its cleanup.
    if (result != SQLITE_DONE && result != SQLITE_ROW) logDatabaseError(db);
}

// Follows the type stored in the cell, not the column's declared type, so one column may yield
// different QVariant types from row to row. Text and blobs are copied with their byte length,
// because SQLite's pointers go stale at the next step.
QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qint64>(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_NULL:
            return {};
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                              sqlite3_column_bytes(statement, column));
        default:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                     sqlite3_column_bytes(statement, column));
    }
}

}  // namespace

void Sessions::DeleteEntry(const QString& dateTime) {
    sqlite3* db = database();
    if (!db) return;
    execute(db, QStringLiteral("DELETE FROM entries WHERE dateTime = ?"), {kText}, {dateTime});
}

void Sessions::SetEntry(const QString& dateTime, qint64 activityId, const QString& entry, double duration) {
    sqlite3* db = database();
    if (!db) return;
    // Seven placeholders: four for the insert, then three for the update, which leaves out the key
    // dateTime. The conflict clause needs a unique index on dateTime, or the statement does not
    // prepare.
    execute(db,
            QStringLiteral("INSERT INTO entries (dateTime, activityId, entry, duration) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (dateTime) DO UPDATE SET activityId = ?, entry = ?, duration = ?"),
            {kText, kWholeNumber, kText, kCurrency, kWholeNumber, kText, kCurrency},
            {dateTime, activityId, entry, duration, activityId, entry, duration});
}

std::optional<RecordSet> Sessions::GetSessions() {
    sqlite3* db = database();
    if (!db) return std::nullopt;
    const modShared::PreparedStatement statement = modShared::CreateQueryVLS(
        db, QStringLiteral("SELECT * FROM sessions ORDER BY dtScheduledAt"), {}, {});
    if (!statement) {
        platform::AppLog::app(QString::fromUtf8(sqlite3_errmsg(db)), true);
        return std::nullopt;
    }
    RecordSet records;
    const int columns = sqlite3_column_count(statement.get());
    // Names are read before the first step, so an empty table still returns its columns, with no
    // rows.
    for (int c = 0; c < columns; ++c)
        records.columns << QString::fromUtf8(sqlite3_column_name(statement.get(), c));
    int result;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < columns; ++c) row << columnValue(statement.get(), c);
        records.rows << row;
    }
    // An error partway through discards the rows already gathered, so a caller never takes a
    // partial list for a full one.
    if (result != SQLITE_DONE) {
        platform::AppLog::app(QString::fromUtf8(sqlite3_errmsg(db)), true);
        return std::nullopt;
    }
    return records;
}

}  // namespace cloud

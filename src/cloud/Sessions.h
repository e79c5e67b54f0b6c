#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

struct sqlite3;

namespace cloud {

// Rows of a query: column names and one value list per row.
struct RecordSet {
    QStringList columns;
    QList<QVariantList> rows;
};

// Small store on the local SQLite database: timed activity entries keyed by
// their date-time text (table "entries") and the scheduled sessions (table
// "sessions"). The tables must already exist. Each call asks the source for
// the database anew; with no open database a call does nothing.
class Sessions {
public:
    using DatabaseSource = std::function<sqlite3*()>;

    explicit Sessions(DatabaseSource localDb = {}) : localDb_(std::move(localDb)) {}

    void DeleteEntry(const QString& dateTime);
    // Every row of "sessions" by scheduled time; nullopt when the query fails.
    std::optional<RecordSet> GetSessions();
    // Inserts the entry, or replaces the other columns of an existing one.
    void SetEntry(const QString& dateTime, qint64 activityId, const QString& entry, double duration);

private:
    sqlite3* database() const { return localDb_ ? localDb_() : nullptr; }

    DatabaseSource localDb_;
};

}  // namespace cloud

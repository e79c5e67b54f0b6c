/*
 * Keeps hits as JSON text in a SQLite table, together with a running total of their bytes. Adding
 * a batch inserts its hits, trims the oldest rows and commits before the total in memory changes,
 * all under the database's mutex, which also guards that total.
 */
#include "HitStore.h"

#include <chrono>
#include <mutex>
#include <unordered_set>

#include "SqliteDb.h"

namespace standin {

namespace {

// Length of a TEXT value counts characters; cast to BLOB it counts bytes, matching the text.size()
// that add() sums.
const char* const kTextBytes = "length(CAST(fields AS BLOB))";

}  // namespace

HitStore::HitStore(SqliteDb& db, std::int64_t mostBytes) : db_(db), mostBytes_(mostBytes) {
    std::lock_guard lock(db_.mutex());
    db_.exec(
        "CREATE TABLE IF NOT EXISTS hits (id INTEGER PRIMARY KEY AUTOINCREMENT, received_at INTEGER NOT NULL,"
        " fields TEXT NOT NULL)");
    // SUM over an empty table is NULL, hence the COALESCE to 0.
    storedBytes_ =
        intOf(db_.query(std::string("SELECT COALESCE(SUM(") + kTextBytes + "), 0) FROM hits")[0][0]);
}

void HitStore::add(const std::vector<FormFields>& hits) {
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::lock_guard lock(db_.mutex());
    Transaction tx(db_);
    // Counted on a copy: if a statement throws before the commit, storedBytes_ keeps its old
    // value.
    std::int64_t stored = storedBytes_;
    for (const auto& hit : hits) {
        Json fields = Json::object();
        std::unordered_set<std::string> seen;
        for (const auto& [name, value] : hit) {
            // A repeated name keeps its first value, as the collector reads it.
            if (seen.insert(name).second) appendMember(fields, name, value);
        }
        // Percent escapes can decode to bytes that are not UTF-8; dump would throw on them by
        // default, so they are replaced.
        const std::string text = fields.dump(-1, ' ', false, Json::error_handler_t::replace);
        db_.query("INSERT INTO hits (received_at, fields) VALUES (?, ?)",
                  {static_cast<std::int64_t>(now), text});
        stored += static_cast<std::int64_t>(text.size());
    }
    stored = dropOldestPastLimit(stored);
    tx.commit();
    storedBytes_ = stored;
}

// Oldest first, a batch at a time, until what is left fits; returns the
// bytes left.
std::int64_t HitStore::dropOldestPastLimit(std::int64_t stored) {
    while (stored > mostBytes_) {
        auto rows = db_.query(std::string("SELECT id, ") + kTextBytes + " FROM hits ORDER BY id LIMIT 256");
        if (rows.empty()) break;
        std::int64_t lastDropped = 0;
        for (const auto& row : rows) {
            // With a limit of 100 and 130 stored, oldest rows of 20 and 20 bring it to 90, and the
            // delete stops at the second id. A hit larger than the limit is itself dropped.
            if (stored <= mostBytes_) break;
            lastDropped = intOf(row[0]);
            stored -= intOf(row[1]);
        }
        db_.query("DELETE FROM hits WHERE id <= ?", {lastDropped});
    }
    return stored;
}

Json HitStore::all() {
    std::lock_guard lock(db_.mutex());
    Json list = Json::array();
    for (const auto& row : db_.query("SELECT fields FROM hits ORDER BY id")) {
        list.push_back(Json::parse(textOf(row[0])));
    }
    return list;
}

}  // namespace standin

#include "HitStore.h"

#include <chrono>
#include <mutex>
#include <unordered_set>

#include "SqliteDb.h"

namespace standin {

HitStore::HitStore(SqliteDb& db) : db_(db) {
    std::lock_guard lock(db_.mutex());
    db_.exec(
        "CREATE TABLE IF NOT EXISTS hits (id INTEGER PRIMARY KEY AUTOINCREMENT, received_at INTEGER NOT NULL,"
        " fields TEXT NOT NULL)");
}

void HitStore::add(const std::vector<FormFields>& hits) {
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::lock_guard lock(db_.mutex());
    Transaction tx(db_);
    for (const auto& hit : hits) {
        Json fields = Json::object();
        std::unordered_set<std::string> seen;
        for (const auto& [name, value] : hit) {
            // A repeated name keeps its first value, as the collector reads it.
            if (seen.insert(name).second) appendMember(fields, name, value);
        }
        db_.query(
            "INSERT INTO hits (received_at, fields) VALUES (?, ?)",
            {static_cast<std::int64_t>(now), fields.dump(-1, ' ', false, Json::error_handler_t::replace)});
    }
    tx.commit();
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

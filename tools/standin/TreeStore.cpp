#include "TreeStore.h"

#include "SqliteDb.h"

namespace standin {

TreeStore::TreeStore(SqliteDb& db) : db_(db) {
    std::lock_guard lock(db_.mutex());
    db_.exec("CREATE TABLE IF NOT EXISTS tree (id INTEGER PRIMARY KEY CHECK (id = 1), json TEXT NOT NULL)");
    auto rows = db_.query("SELECT json FROM tree WHERE id = 1");
    if (!rows.empty()) tree_ = JsonTree(Json::parse(textOf(rows[0][0])));
}

Json TreeStore::get(const TreePath& path) {
    std::lock_guard lock(db_.mutex());
    return tree_.get(path);
}

Json TreeStore::put(const TreePath& path, const Json& value) {
    std::lock_guard lock(db_.mutex());
    change([&](JsonTree& tree) { tree.put(path, value); });
    return tree_.get(path);
}

void TreeStore::remove(const TreePath& path) {
    std::lock_guard lock(db_.mutex());
    change([&](JsonTree& tree) { tree.remove(path); });
}

void TreeStore::change(const std::function<void(JsonTree&)>& edit) {
    JsonTree updated = tree_;
    edit(updated);
    std::swap(tree_, updated);
    try {
        save();
    } catch (...) {
        std::swap(tree_, updated);
        throw;
    }
}

void TreeStore::save() {
    db_.query("INSERT INTO tree (id, json) VALUES (1, ?) ON CONFLICT(id) DO UPDATE SET json = excluded.json",
              {tree_.root().dump()});
}

}  // namespace standin

#pragma once

#include <functional>

#include "JsonTree.h"

namespace standin {

class SqliteDb;

// The realtime database's tree, kept in memory and written through to
// SQLite after every change so it survives a restart.
class TreeStore {
public:
    explicit TreeStore(SqliteDb& db);

    Json get(const TreePath& path);
    // Stores an already normalized value and returns what now stands there.
    Json put(const TreePath& path, const Json& value);
    void remove(const TreePath& path);

private:
    // Applies the edit and writes the tree through; on a failed write the
    // tree is left as it was.
    void change(const std::function<void(JsonTree&)>& edit);
    void save();

    SqliteDb& db_;
    JsonTree tree_;
};

}  // namespace standin

#pragma once

#include <cstdint>
#include <vector>

#include "FormCodec.h"
#include "JsonTree.h"

namespace standin {

class SqliteDb;

// Bytes of hit text kept, whoever sent them: enough for any run's hits.
inline constexpr std::int64_t kMostStoredHitBytes = 16 * 1024 * 1024;

// Analytics hits as they arrived, each an object of its fields in order.
// Past mostBytes of stored hit text the oldest hits are dropped, so the
// collector keeps taking hits without the database growing past a bound.
class HitStore {
public:
    explicit HitStore(SqliteDb& db, std::int64_t mostBytes = kMostStoredHitBytes);

    void add(const std::vector<FormFields>& hits);
    Json all();

private:
    std::int64_t dropOldestPastLimit(std::int64_t stored);

    SqliteDb& db_;
    std::int64_t mostBytes_;
    std::int64_t storedBytes_ = 0;
};

}  // namespace standin

#pragma once

#include <vector>

#include "FormCodec.h"
#include "JsonTree.h"

namespace standin {

class SqliteDb;

// Analytics hits as they arrived, each an object of its fields in order.
class HitStore {
public:
    explicit HitStore(SqliteDb& db);

    void add(const std::vector<FormFields>& hits);
    Json all();

private:
    SqliteDb& db_;
};

}  // namespace standin

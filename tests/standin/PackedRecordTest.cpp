// Large records written whole and kept packed in one row, in the database
// tree on its own: they read, change and count as the same record kept one
// row per node does.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "EventWait.h"
#include "SqliteDb.h"
#include "SqliteReaders.h"
#include "TreeStore.h"

namespace standin {
namespace {

const TreePath kMembers{"members"};
const TreePath kRecord{"members", "u1"};
const TreePath kSlotMembers{"sessions", "2026-12-14", "09:00:00", "members"};
const TreePath kSlotRecord{"sessions", "2026-12-14", "09:00:00", "members", "u1"};

TreePath below(TreePath path, const TreePath& more) {
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

// A record of the given number of plain members, then a nested object, a
// list and a number: more nodes than kPackedNodes packs from.
Json largeRecord(int keys, size_t valueBytes = 1) {
    Json record = Json::object();
    for (int i = 0; i < keys; ++i) record["k" + std::to_string(i)] = std::string(valueBytes, 'v');
    record["nested"] = Json::parse(R"({"a":{"b":1},"d":"two"})");
    record["list"] = Json::parse(R"([3,"x",{"in":"list"}])");
    record["n"] = 2.5;
    return record;
}

// A tree in a data folder of its own.
class Store {
public:
    explicit Store(const QString& folder, std::int64_t memberQuota = 100 * 1024 * 1024)
        : file_((folder + "/tree.sqlite").toStdString()), memberQuota_(memberQuota) {}

    TreeStore& tree() { return tree_; }
    SqliteDb& db() { return db_; }
    SqliteReaders& readers() { return readers_; }

    std::int64_t packedRows() {
        std::lock_guard lock(db_.mutex());
        return intOf(db_.query("SELECT COUNT(*) FROM nodes WHERE packed_rows > 0")[0][0]);
    }

private:
    std::string file_;
    std::int64_t memberQuota_;
    SqliteDb db_{file_};
    SqliteReaders readers_{file_, TreeStore::kConcurrentReads, TreeStore::kKeptForSmallReads};
    TreeStore tree_{db_, readers_, memberQuota_};
};

// One store where the record is written whole at its owner's path, so it is
// packed, and one where it is written as a member of the object above, whose
// members have owners of their own, so it is kept one row per node.
class PackedRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(packedFolder.isValid());
        ASSERT_TRUE(rowsFolder.isValid());
    }

    void writeBoth(const TreePath& parent, const std::string& key, const Json& record) {
        packed->tree().put(below(parent, {key}), record);
        rows->tree().put(parent, Json{{key, record}});
    }

    QTemporaryDir packedFolder;
    QTemporaryDir rowsFolder;
    std::unique_ptr<Store> packed = std::make_unique<Store>(packedFolder.path());
    std::unique_ptr<Store> rows = std::make_unique<Store>(rowsFolder.path());
};

const char* const kUsageRows[] = {"u1", "u2", "/", "/sessions", "/sessions/u1"};

void expectSameUsage(TreeStore& packed, TreeStore& rows) {
    for (const char* usageRow : kUsageRows)
        EXPECT_EQ(packed.usage(usageRow), rows.usage(usageRow)) << usageRow;
}

// What a case does to a store after the record is written.
struct Change {
    enum Kind { None, Write, Remove };
    const char* name;
    Kind kind;
    TreePath path;  // below the record's parent: the slot's members or /members
    Json value = nullptr;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

const Change kChanges[] = {
    {"Nothing", Change::None, {}},
    {"ReplaceTheRecordSmall", Change::Write, {"u1"}, Json{{"just", "one"}}},
    {"ReplaceTheRecordLarge", Change::Write, {"u1"}, largeRecord(400)},
    {"ReplaceAMemberKeepsItsPlace", Change::Write, {"u1", "k3"}, "new"},
    {"AddAMember", Change::Write, {"u1", "added"}, Json{{"x", 1}}},
    {"AddDeepInside", Change::Write, {"u1", "nested", "a", "new"}, 7},
    {"WriteBelowAPlainMember", Change::Write, {"u1", "k4", "deeper"}, "k4 becomes an object"},
    {"WriteBelowTheList", Change::Write, {"u1", "list", "x"}, 1},
    {"WriteASibling", Change::Write, {"u2"}, Json{{"other", "member"}}},
    {"ReplaceAllAbove", Change::Write, {}, Json{{"u2", "alone"}}},
    {"RemoveAMember", Change::Remove, {"u1", "k2"}},
    {"RemoveDeepPrunesEmptyParents", Change::Remove, {"u1", "nested", "a", "b"}},
    {"RemoveAnObject", Change::Remove, {"u1", "nested"}},
    {"RemoveWhatIsNotThere", Change::Remove, {"u1", "nope", "x"}},
    {"RemoveThroughAPlainMember", Change::Remove, {"u1", "k1", "x"}},
    {"RemoveTheRecord", Change::Remove, {"u1"}},
    {"RemoveAllAbove", Change::Remove, {}},
};

// Paths read after each case, below the record's parent.
const TreePath kReads[] = {
    {},
    {"u1"},
    {"u1", "k0"},
    {"u1", "k3"},
    {"u1", "k4"},
    {"u1", "k4", "deeper"},
    {"u1", "nested"},
    {"u1", "nested", "a"},
    {"u1", "nested", "a", "b"},
    {"u1", "nested", "d"},
    {"u1", "list"},
    {"u1", "list", "0"},
    {"u1", "n", "x"},
    {"u1", "nope"},
    {"u2"},
};

class PackedChangeTest : public PackedRecordTest,
                         public ::testing::WithParamInterface<std::tuple<TreePath, Change>> {};

TEST_P(PackedChangeTest, LeavesTheSameTreeAsRowsPerNode) {
    const auto& [parent, change] = GetParam();
    writeBoth(parent, "u1", largeRecord(300));
    ASSERT_EQ(packed->packedRows(), 1);
    ASSERT_EQ(rows->packedRows(), 0);
    for (Store* store : {packed.get(), rows.get()}) {
        if (change.kind == Change::Write) store->tree().put(below(parent, change.path), change.value);
        if (change.kind == Change::Remove) store->tree().remove(below(parent, change.path));
    }
    for (const TreePath& read : kReads) {
        EXPECT_EQ(packed->tree().get(below(parent, read)).dump(),
                  rows->tree().get(below(parent, read)).dump())
            << "at /" << testing::PrintToString(read);
    }
    EXPECT_EQ(packed->tree().get({}).dump(), rows->tree().get({}).dump());
    expectSameUsage(packed->tree(), rows->tree());
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedChangeTest,
                         ::testing::Combine(::testing::Values(kMembers, kSlotMembers),
                                            ::testing::ValuesIn(kChanges)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)[0]) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST_F(PackedRecordTest, QuotaCountsThePackedRecordAsItsRows) {
    const Json record = largeRecord(300);
    rows->tree().put(kSlotMembers, Json{{"u1", record}});
    const std::int64_t bytes = rows->tree().usage("u1");
    {
        QTemporaryDir folder;
        Store store(folder.path(), bytes - 1);
        EXPECT_THROW(store.tree().put(kSlotRecord, record), QuotaExceeded);
        EXPECT_EQ(store.tree().usage("u1"), 0);
    }
    QTemporaryDir folder;
    Store store(folder.path(), bytes);
    store.tree().put(kSlotRecord, record);
    ASSERT_EQ(store.packedRows(), 1);
    EXPECT_EQ(store.tree().usage("u1"), bytes);
    // A write inside that does not fit leaves the record as it was, packed.
    EXPECT_THROW(store.tree().put(below(kSlotRecord, {"more"}), "x"), QuotaExceeded);
    EXPECT_EQ(store.packedRows(), 1);
    EXPECT_EQ(store.tree().get(kSlotRecord), record);
    EXPECT_EQ(store.tree().usage("u1"), bytes);
    // One that frees room first unpacks it, its bytes as they were.
    store.tree().remove(below(kSlotRecord, {"k0"}));
    rows->tree().remove(below(kSlotRecord, {"k0"}));
    EXPECT_EQ(store.packedRows(), 0);
    expectSameUsage(store.tree(), rows->tree());
}

TEST_F(PackedRecordTest, UsageIsCountedTheSameOnReopening) {
    writeBoth(kSlotMembers, "u1", largeRecord(300));
    writeBoth(kMembers, "u1", largeRecord(500));
    ASSERT_EQ(packed->packedRows(), 2);
    // The counts kept at a start are made afresh from the rows.
    for (Store* store : {packed.get(), rows.get()}) {
        std::lock_guard lock(store->db().mutex());
        store->db().exec("DELETE FROM member_usage");
    }
    packed = std::make_unique<Store>(packedFolder.path());
    rows = std::make_unique<Store>(rowsFolder.path());
    EXPECT_GT(rows->tree().usage("/sessions/u1"), 0);
    expectSameUsage(packed->tree(), rows->tree());
}

// A data folder from before records were packed has no column that marks
// them; it opens and reads as it did, and what is written next is packed.
TEST_F(PackedRecordTest, FolderWithoutPackedRowsOpensAndReadsTheSame) {
    rows->tree().put(kSlotMembers, Json{{"u1", largeRecord(300)}});
    rows->tree().put(kRecord, "plain");
    const std::string tree = rows->tree().get({}).dump();
    const std::int64_t used = rows->tree().usage("u1");
    rows.reset();
    {
        SqliteDb db((rowsFolder.path() + "/tree.sqlite").toStdString());
        db.exec(
            "ALTER TABLE nodes RENAME TO newer;"
            "CREATE TABLE nodes (path TEXT NOT NULL UNIQUE, seq INTEGER NOT NULL, owner TEXT NOT NULL,"
            " bytes INTEGER NOT NULL, value TEXT);"
            "INSERT INTO nodes SELECT path, seq, owner, bytes, value FROM newer; DROP TABLE newer;");
    }
    rows = std::make_unique<Store>(rowsFolder.path());
    EXPECT_EQ(rows->tree().get({}).dump(), tree);
    EXPECT_EQ(rows->tree().usage("u1"), used);
    rows->tree().put(kRecord, largeRecord(300));
    EXPECT_EQ(rows->packedRows(), 1);
    EXPECT_EQ(rows->tree().get(kRecord), largeRecord(300));
}

template <typename Result>
bool ready(const std::future<Result>& result) {
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A read of, in or above a packed record is a large read when its rows
// would be, or when the record's text is more than a small read may take.
struct ReadSize {
    const char* name;
    int keys;
    size_t valueBytes;
    TreePath path;
    bool large;
};

void PrintTo(const ReadSize& c, std::ostream* os) { *os << c.name; }

const ReadSize kReadSizes[] = {
    {"ManyRowsAt", 2100, 1, kRecord, true},
    {"ManyRowsInside", 2100, 1, {"members", "u1", "nested"}, true},
    {"ManyRowsAbove", 2100, 1, kMembers, true},
    {"ManyBytesAt", 300, 2048, kRecord, true},
    {"ManyBytesInside", 300, 2048, {"members", "u1", "k7"}, true},
    {"ManyBytesAbove", 300, 2048, kMembers, true},
    {"FewAt", 300, 1, kRecord, false},
    {"FewInside", 300, 1, {"members", "u1", "nested", "a"}, false},
    {"FewAbove", 300, 1, kMembers, false},
};

class PackedReadSizeTest : public PackedRecordTest, public ::testing::WithParamInterface<ReadSize> {};

TEST_P(PackedReadSizeTest, IsThatOfItsRows) {
    const ReadSize& c = GetParam();
    const Json record = largeRecord(c.keys, c.valueBytes);
    packed->tree().put(kRecord, record);
    ASSERT_EQ(packed->packedRows(), 1);
    Json expected = Json{{"members", Json{{"u1", record}}}};
    for (const std::string& key : c.path) expected = Json(expected[key]);
    // With every large read's connection taken, a large read waits its turn.
    std::vector<std::unique_ptr<SqliteReaders::Lease>> held;
    for (size_t i = 0; i < TreeStore::kConcurrentReads; ++i) {
        held.emplace_back(new SqliteReaders::Lease(packed->readers().acquire(SqliteReaders::Size::Large)));
    }
    auto read = std::async(std::launch::async, [&] { return packed->tree().get(c.path); });
    const bool settled = static_cast<bool>(testing_support::waitUntilWithoutEvents(
        [&] { return ready(read) || packed->readers().largeReadsWaiting() == 1; }));
    const bool waited = packed->readers().largeReadsWaiting() == 1;
    held.clear();
    ASSERT_TRUE(settled);
    EXPECT_EQ(waited, c.large);
    EXPECT_EQ(read.get(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedReadSizeTest, ::testing::ValuesIn(kReadSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// A write costs the rows it writes, replaces or unpacks in the turns writes
// take, whether they are packed or not: a packed record written whole, or
// one unpacked for a write inside it, goes as a large write.
struct WriteSize {
    const char* name;
    Change::Kind kind;
    TreePath path;
    Json value;
    WriteTurns::Size size;
};

void PrintTo(const WriteSize& c, std::ostream* os) { *os << c.name; }

const WriteSize kWriteSizes[] = {
    {"APackedRecordAnew", Change::Write, {"members", "u2"}, largeRecord(300), WriteTurns::Size::Large},
    {"APackedRecordOverIt", Change::Write, kRecord, largeRecord(300), WriteTurns::Size::Large},
    {"ASmallValueOverIt", Change::Write, kRecord, Json{{"a", 1}}, WriteTurns::Size::Large},
    {"InsideIt", Change::Write, {"members", "u1", "k1"}, "x", WriteTurns::Size::Large},
    {"RemovalInsideIt", Change::Remove, {"members", "u1", "k1"}, nullptr, WriteTurns::Size::Large},
    {"RemovalOfIt", Change::Remove, kRecord, nullptr, WriteTurns::Size::Large},
    {"BesideIt", Change::Write, {"members", "u2"}, Json{{"a", 1}}, WriteTurns::Size::Small},
    {"RemovalOfWhatIsNotThere", Change::Remove, {"members", "u2", "x"}, nullptr, WriteTurns::Size::Small},
};

class PackedWriteSizeTest : public PackedRecordTest, public ::testing::WithParamInterface<WriteSize> {};

TEST_P(PackedWriteSizeTest, IsThatOfItsRows) {
    const WriteSize& c = GetParam();
    packed->tree().put(kRecord, largeRecord(300));
    ASSERT_EQ(packed->packedRows(), 1);
    const WriteTurns& turns = packed->tree().writeTurns();
    std::unique_lock writing(packed->db().mutex());
    std::thread write([&] {
        if (c.kind == Change::Write) packed->tree().put(c.path, c.value);
        if (c.kind == Change::Remove) packed->tree().remove(c.path);
    });
    const bool waits = static_cast<bool>(testing_support::waitUntilWithoutEvents(
        [&] { return turns.largeUnderWay() || turns.smallPending() == 1; }));
    const bool large = turns.largeUnderWay();
    writing.unlock();
    write.join();
    ASSERT_TRUE(waits);
    EXPECT_EQ(large, c.size == WriteTurns::Size::Large);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedWriteSizeTest, ::testing::ValuesIn(kWriteSizes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace standin

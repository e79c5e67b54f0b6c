// Records of slots long past giving way to new writes when /sessions is
// full, in the database tree on its own.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "SqliteDb.h"
#include "SqliteReaders.h"
#include "TreeStore.h"

namespace standin {
namespace {

constexpr std::int64_t kSessionsQuota = 8 * 1024 * 1024;
constexpr std::int64_t kShare = kSessionsQuota / TreeStore::kSessionsSharers;

std::string pastDate(int index) {
    return QDate(2001, 1, 1).addDays(index).toString("yyyy-MM-dd").toStdString();
}

std::string today() { return QDateTime::currentDateTimeUtc().date().toString("yyyy-MM-dd").toStdString(); }

TreePath slotRecord(const std::string& date, const std::string& member) {
    return {"sessions", date, "09:00:00", "members", member};
}

// A record of many small values, kept packed in one row as it is written
// whole.
Json manyValues(int count) {
    Json record = Json::object();
    for (int i = 0; i < count; ++i) record["k" + std::to_string(i)] = "1";
    return record;
}

// /sessions filled to within 100 kB of its quota with other members'
// records of past dates, one date each, oldest first. It is made once and
// each test works on its own copy.
class PastSlotCleanUpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        filled = new QTemporaryDir;
        SqliteDb db((filled->path() + "/tree.sqlite").toStdString());
        SqliteReaders readers(db.path(), TreeStore::kConcurrentReads, TreeStore::kKeptForSmallReads);
        TreeStore tree(db, readers, kMemberQuota, kSessionsQuota);
        while (tree.usage("/sessions") + 100000 < kSessionsQuota) {
            tree.put(slotRecord(pastDate(filledDates), "filler" + std::to_string(filledDates)),
                     manyValues(500));
            ++filledDates;
        }
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    static void TearDownTestSuite() { delete filled; }

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QFile::copy(filled->path() + "/tree.sqlite", folder.path() + "/tree.sqlite"));
        db = std::make_unique<SqliteDb>((folder.path() + "/tree.sqlite").toStdString());
        readers = std::make_unique<SqliteReaders>(db->path(), TreeStore::kConcurrentReads,
                                                  TreeStore::kKeptForSmallReads);
        tree = std::make_unique<TreeStore>(*db, *readers, kMemberQuota, kSessionsQuota);
        // What the start counted goes to the database file, so the log holds only what tests write.
        db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    qint64 logSize() const { return QFileInfo(folder.path() + "/tree.sqlite-wal").size(); }

    static constexpr std::int64_t kMemberQuota = 10 * 1024 * 1024;
    static inline QTemporaryDir* filled = nullptr;
    static inline int filledDates = 0;

    QTemporaryDir folder;
    std::unique_ptr<SqliteDb> db;
    std::unique_ptr<SqliteReaders> readers;
    std::unique_ptr<TreeStore> tree;
};

struct RefusedWrite {
    const char* name;
    std::int64_t bytes;  // of the one value written to the writer's slot today
};

void PrintTo(const RefusedWrite& write, std::ostream* out) { *out << write.name; }

class RefusedWriteTest : public PastSlotCleanUpTest, public ::testing::WithParamInterface<RefusedWrite> {};

// A write that removing every past record would still not make fit leaves
// them all in place: nothing is removed, not even for a while, so the
// write-ahead log takes nothing of it.
TEST_P(RefusedWriteTest, RemovesNothingAndWritesNothing) {
    ASSERT_GT(filledDates, 30);
    const std::string before = tree->get({"sessions"}).dump();
    // The log starts empty, so whatever the write puts in it shows.
    ASSERT_EQ(logSize(), 0);

    const Json value{{"task", std::string(static_cast<size_t>(GetParam().bytes), 't')}};
    EXPECT_THROW(tree->put(slotRecord(today(), "writer"), value), QuotaExceeded);

    EXPECT_EQ(logSize(), 0);
    EXPECT_EQ(tree->get({"sessions"}).dump(), before);
    EXPECT_EQ(tree->usage("writer"), 0);
}

INSTANTIATE_TEST_SUITE_P(PastSlotCleanUp, RefusedWriteTest,
                         ::testing::Values(RefusedWrite{"LargerThanAllOfSessions", kSessionsQuota + 1},
                                           RefusedWrite{"LargerThanTheWritersShare", kShare + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that fits once some past dates go removes the oldest, as many as
// it needs and no more.
TEST_F(PastSlotCleanUpTest, OnlyTheOldestDatesTheWriteNeedsGiveWay) {
    const std::int64_t dateBytes = tree->usage("filler0");
    const std::int64_t free = kSessionsQuota - tree->usage("/sessions");
    // Room for the write takes two dates' records and a little more.
    const std::int64_t wanted = free + 2 * dateBytes + 1000;
    ASSERT_LT(wanted, kShare);
    tree->put(slotRecord(today(), "writer"), Json{{"task", std::string(static_cast<size_t>(wanted), 't')}});

    const Json sessions = tree->get({"sessions"});
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(sessions.contains(pastDate(i))) << i;
    for (int i = 3; i < filledDates; ++i) EXPECT_TRUE(sessions.contains(pastDate(i))) << i;
    EXPECT_TRUE(sessions.contains(today()));
    EXPECT_EQ(tree->usage("filler0"), 0);
    EXPECT_EQ(tree->usage("filler3"), dateBytes);
}

}  // namespace
}  // namespace standin

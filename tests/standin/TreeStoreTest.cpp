// The database tree in SQLite on its own, without a server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "EventWait.h"
#include "SqliteDb.h"
#include "SqliteReaders.h"
#include "TreeStore.h"

namespace standin {
namespace {

// The order of the members matters: the database and the readers open the file in the folder, and
// the tree uses both. They are built in that order and destroyed in reverse.
class TreeStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    std::string file() const { return (folder.path() + "/tree.sqlite").toStdString(); }

    QTemporaryDir folder;
    std::unique_ptr<SqliteDb> db = std::make_unique<SqliteDb>(file());
    SqliteReaders readers{file(), TreeStore::kConcurrentReads, TreeStore::kKeptForSmallReads};
    // The last argument is each member's quota in bytes, small enough that two values of 3000 do
    // not fit together.
    std::unique_ptr<TreeStore> tree = std::make_unique<TreeStore>(*db, readers, 4096);
};

TEST_F(TreeStoreTest, PutCreatesParentsAndKeepsInsertionOrder) {
    tree->put({"s", "b"}, "2");
    tree->put({"s", "a"}, "1");
    // "b" stays ahead of "a", so the order is that of insertion and not that of the keys.
    EXPECT_EQ(tree->get({}).dump(), R"({"s":{"b":"2","a":"1"}})");
    tree->put({"s", "b"}, "3");
    EXPECT_EQ(tree->get({}).dump(), R"({"s":{"b":"3","a":"1"}})");
    // A replaced object keeps its place; its members are the new value's, in its order.
    tree->put({"s", "b"}, Json::parse(R"({"z":1,"y":{"x":[1,"two",null]}})"));
    EXPECT_EQ(tree->get({"s"}).dump(), R"({"b":{"z":1,"y":{"x":[1,"two",null]}},"a":"1"})");
}

TEST_F(TreeStoreTest, PutBelowAPlainValueTurnsItIntoAnObject) {
    // The plain 5 is dropped without an error once something is written below it.
    tree->put({"a"}, 5);
    tree->put({"a", "b"}, true);
    EXPECT_EQ(tree->get({}).dump(), R"({"a":{"b":true}})");
}

TEST_F(TreeStoreTest, RemovePrunesEmptyAncestorsOnly) {
    tree->put({"s", "d", "t", "m", "u"}, "x");
    tree->put({"s", "other"}, "y");
    // Removing the leaf empties m, t and d in turn, so they go too; "s" stays because it still
    // holds "other".
    tree->remove({"s", "d", "t", "m", "u"});
    EXPECT_EQ(tree->get({}).dump(), R"({"s":{"other":"y"}})");
    tree->remove({"s", "other"});
    // With its last leaf gone the tree reads as null, not as an empty object.
    EXPECT_TRUE(tree->get({}).is_null());
    // Removing a path that was never there is allowed and changes nothing.
    tree->remove({"never", "there"});
    EXPECT_TRUE(tree->get({}).is_null());
}

TEST_F(TreeStoreTest, GetOfMissingOrThroughAValueIsNull) {
    tree->put({"a"}, "text");
    EXPECT_TRUE(tree->get({"b"}).is_null());
    // "a" holds text, so a path that goes on through it finds nothing, and the text itself is left
    // alone.
    EXPECT_TRUE(tree->get({"a", "b"}).is_null());
    EXPECT_EQ(tree->get({"a"}).dump(), R"("text")");
    EXPECT_EQ(tree->get({}).dump(), R"({"a":"text"})");
}

TEST_F(TreeStoreTest, SiblingsWithCommonPrefixesStayApart) {
    tree->put({"m", "a"}, Json::parse(R"({"k":1})"));
    tree->put({"m", "a b"}, 2);
    tree->put({"m", "a-b"}, 3);
    tree->put({"m", "ab"}, 4);
    // The other three keys all begin with "a", and a space and "-" sort before "/". A removal that
    // matched by bare prefix, or by too wide a key range, would take some of them along.
    tree->remove({"m", "a"});
    EXPECT_EQ(tree->get({"m"}).dump(), R"({"a b":2,"a-b":3,"ab":4})");
    EXPECT_TRUE(tree->get({"m", "a"}).is_null());
}

TEST_F(TreeStoreTest, EachMemberHasAQuotaThatDeletingFreesAgain) {
    const TreePath record{"members", "u1", "sessions", "k1"};
    tree->put(record, std::string(3000, 'a'));
    const std::int64_t used = tree->usage("u1");
    // The usage is more than the 3000 characters of the value, so a write needs some room beyond
    // its text.
    EXPECT_GT(used, 3000);
    // Two such values come to over 6000, above the 4096 allowed.
    EXPECT_THROW(tree->put({"members", "u1", "sessions", "k2"}, std::string(3000, 'b')), QuotaExceeded);
    // The refused write changed nothing.
    EXPECT_TRUE(tree->get({"members", "u1", "sessions", "k2"}).is_null());
    EXPECT_EQ(tree->usage("u1"), used);
    // Another member's quota is their own; the slots count for their member.
    tree->put({"sessions", "d", "t", "members", "u2"}, Json{{"task", std::string(3000, 'c')}});
    EXPECT_GT(tree->usage("u2"), 3000);
    // The path lies under /sessions, yet it is charged to u2: 3000 already used and 2000 more
    // exceed 4096.
    EXPECT_THROW(tree->put({"sessions", "d", "t", "members", "u2", "more"}, std::string(2000, 'd')),
                 QuotaExceeded);

    tree->remove(record);
    // Exactly zero: the overhead counted with the value is given back too, so repeated writes and
    // deletes do not eat up the quota.
    EXPECT_EQ(tree->usage("u1"), 0);
    tree->put({"members", "u1", "sessions", "k2"}, std::string(3000, 'b'));
    EXPECT_EQ(tree->get({"members", "u1", "sessions", "k2"}), std::string(3000, 'b'));
}

TEST_F(TreeStoreTest, TreeAndUsageSurviveReopening) {
    tree->put({"members", "u1"}, Json::parse(R"({"user":"a","sessions":{"k":"v"}})"));
    // "u0" is written after "u1" but sorts before it, so the reads below can tell stored order
    // from key order.
    tree->put({"members", "u0"}, "first?");
    const std::int64_t used = tree->usage("u1");
    // The tree refers to the database object, so it must go before that object is replaced.
    tree.reset();
    db = std::make_unique<SqliteDb>(file());
    tree = std::make_unique<TreeStore>(*db, readers, 4096);
    EXPECT_EQ(tree->get({"members"}).dump(), R"({"u1":{"user":"a","sessions":{"k":"v"}},"u0":"first?"})");
    EXPECT_EQ(tree->usage("u1"), used);
    // New nodes still come after the old ones.
    tree->put({"members", "u2"}, 1);
    EXPECT_EQ(tree->get({"members"}).dump(),
              R"({"u1":{"user":"a","sessions":{"k":"v"}},"u0":"first?","u2":1})");
}

TEST_F(TreeStoreTest, WholeTreeOfAnOlderDataFolderIsTakenOver) {
    // Takes the file back to the older layout, with the whole tree as one JSON text in a single
    // row. The tree object goes first so that nothing uses the tables while they are dropped.
    tree.reset();
    db->exec("DROP TABLE nodes; DROP TABLE member_usage;");
    db->exec("CREATE TABLE tree (id INTEGER PRIMARY KEY CHECK (id = 1), json TEXT NOT NULL)");
    db->query(
        "INSERT INTO tree (id, json) VALUES (1, ?)",
        {std::string(R"({"sessions":{"d":{"t":{"members":{"u1":{"user":"x"}}}}},"members":{"u1":"y"}})")});
    // The constructor does the takeover: it moves the JSON into nodes, keeping the order of
    // members, and counts their usage.
    tree = std::make_unique<TreeStore>(*db, readers, 4096);
    EXPECT_EQ(tree->get({}).dump(),
              R"({"sessions":{"d":{"t":{"members":{"u1":{"user":"x"}}}}},"members":{"u1":"y"}})");
    EXPECT_GT(tree->usage("u1"), 0);
    // The old table is gone afterwards, so a later start cannot take over the same text again and
    // overwrite newer data.
    EXPECT_TRUE(db->query("SELECT name FROM sqlite_master WHERE name = 'tree'").empty());
}

// Reads go on their own connections: one of all /sessions, however long,
// needs nothing that a write holds, so neither waits for the other.
TEST_F(TreeStoreTest, ReadsNeedNothingThatAWriteHolds) {
    tree->put({"sessions", "d", "t"}, Json::parse(R"({"members":{"u1":{"task":"x"}}})"));
    // Holding this mutex stands for a write that is under way for as long as the test likes.
    std::unique_lock writing(db->mutex());
    // The read runs on another thread, so if it did need the mutex the test thread could still
    // notice and let go.
    auto read = std::async(std::launch::async, [this] { return tree->get({"sessions"}).dump(); });
    const bool done = static_cast<bool>(testing_support::waitUntilWithoutEvents(
        [&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // Must come before the assertion. A failed assertion returns at once, and the destructor of a
    // future from std::async waits for its thread; it would run before the lock's own destructor,
    // so a read stuck on the mutex would hang the test.
    writing.unlock();
    ASSERT_TRUE(done);
    EXPECT_EQ(read.get(), R"({"d":{"t":{"members":{"u1":{"task":"x"}}}}})");
}

}  // namespace
}  // namespace standin

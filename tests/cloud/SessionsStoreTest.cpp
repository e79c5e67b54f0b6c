/*
 * Runs cloud::Sessions against an in-memory SQLite database that is built afresh for each test.
 * The store gets a function returning the connection, so it borrows the handle while the fixture
 * opens and closes it. Tests write through the store, read the rows back with the fixture's own
 * SQL, and check the log capture, where failed statements leave dialog messages.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "LogCapture.h"
#include "cloud/Sessions.h"

namespace {

class SessionsStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // The primary key on dateTime allows one row per time, so a second SetEntry for the same
        // time has to replace the first.
        run("CREATE TABLE entries (dateTime TEXT PRIMARY KEY, activityId INTEGER, entry TEXT, duration "
            "REAL)");
        run("CREATE TABLE sessions (id INTEGER, dtScheduledAt TEXT)");
    }
    void TearDown() override { sqlite3_close(db_); }

    // A failed ASSERT leaves only this helper, not the calling test, so the statement text is
    // added to the message.
    void run(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // Sorts by dateTime, so tests can address rows by index whatever the order of insertion.
    QList<QVariantList> entries() {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, "SELECT dateTime, activityId, entry, duration FROM entries ORDER BY dateTime",
                           -1, &statement, nullptr);
        QList<QVariantList> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            rows << QVariantList{
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
                sqlite3_column_int64(statement, 1),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))),
                sqlite3_column_double(statement, 3)};
        }
        sqlite3_finalize(statement);
        return rows;
    }

    sqlite3* db_ = nullptr;
    cloud_test::LogCapture log_;
};

TEST_F(SessionsStore, SetEntryTwiceKeepsOneRowWithTheSecondValues) {
    cloud::Sessions store([this] { return db_; });
    store.SetEntry("2026-12-13 10:00:00", 5, "first", 1.25);
    store.SetEntry("2026-12-13 10:00:00", 7, "second", 2.5);
    // The text holds SQL of its own and must come back unchanged, stored as plain data.
    store.SetEntry("2026-12-13 11:00:00", 8, "other; DROP TABLE entries", 0.0);
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QVariantList{"2026-12-13 10:00:00", qint64(7), "second", 2.5}));
    EXPECT_EQ(rows[1][2], "other; DROP TABLE entries");
    EXPECT_TRUE(log_.dialogMessages().isEmpty());
}

TEST_F(SessionsStore, DeleteEntryRemovesOnlyItsRowAndIsQuietWhenMissing) {
    cloud::Sessions store([this] { return db_; });
    store.SetEntry("a", 1, "x", 1);
    store.SetEntry("b", 2, "y", 2);
    store.DeleteEntry("a");
    store.DeleteEntry("missing");
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], "b");
    EXPECT_TRUE(log_.dialogMessages().isEmpty());
}

// An empty table gives a value with no rows and logs nothing. Later, id 2 comes first although
// inserted second, because its date is a day earlier.
TEST_F(SessionsStore, GetSessionsListsByScheduledTime) {
    cloud::Sessions store([this] { return db_; });
    const auto empty = store.GetSessions();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->rows.isEmpty());
    EXPECT_TRUE(log_.messages().isEmpty());

    run("INSERT INTO sessions VALUES (1, '2026-12-14 09:00:00'), (2, '2026-12-13 09:00:00')");
    const auto records = store.GetSessions();
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->columns, (QStringList{"id", "dtScheduledAt"}));
    ASSERT_EQ(records->rows.size(), 2);
    EXPECT_EQ(records->rows[0][0].toLongLong(), 2);
}

// The two writes log SQLite's result code, 1, before the message; GetSessions logs the message
// alone and returns no value.
TEST_F(SessionsStore, FailedStatementsAreLoggedWithTheDialog) {
    run("DROP TABLE entries");
    run("DROP TABLE sessions");
    cloud::Sessions store([this] { return db_; });
    store.SetEntry("a", 1, "x", 1);
    store.DeleteEntry("a");
    EXPECT_FALSE(store.GetSessions().has_value());
    const QStringList shown = log_.dialogMessages();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], "Error: 1 - no such table: entries");
    EXPECT_EQ(shown[1], "Error: 1 - no such table: entries");
    EXPECT_EQ(shown[2], "no such table: sessions");
}

// A store built without a connection function skips writes silently, and its read returns no
// value.
TEST_F(SessionsStore, WithoutADatabaseNothingHappens) {
    cloud::Sessions store;
    store.SetEntry("a", 1, "x", 1);
    store.DeleteEntry("a");
    EXPECT_FALSE(store.GetSessions().has_value());
    EXPECT_TRUE(log_.messages().isEmpty());
}

}  // namespace

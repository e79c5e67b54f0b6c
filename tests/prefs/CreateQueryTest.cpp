/*
 * Checks how SQL text, a list of type codes and a list of values become a prepared SQLite
 * statement, and what is logged on the way. Each test gets a fresh in-memory database and a log
 * writer that collects lines, with statement logging switched on. CreateQueryVLS binds the values
 * by position and logs a readable rendering, so the tests step the statement for the real result
 * and read the collected lines for the rendering. The two are separate: the rendering has quirks
 * of its own that don't touch what is bound.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>

#include "platform/AppLog.h"
#include "prefs/modShared.h"

namespace {

using namespace modShared;

class CreateQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // The writer captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        platform::AppLog::setWriter([this](const QString& category, const QString& message, bool dialog) {
            logged.push_back({category, message, dialog});
        });
        LogStatementsVLS = true;
    }
    void TearDown() override {
        // The flag is global and would otherwise keep logging on for tests that run later in the
        // same program.
        LogStatementsVLS = false;
        platform::AppLog::setWriter({});
        // SQLite refuses to close a connection that still has unfinalized statements. The
        // statements are locals of the test bodies, so they are gone by the time this runs.
        sqlite3_close(db);
    }

    // Runs a one-row SELECT and hands back the step result.
    int Step(const PreparedStatement& statement) { return sqlite3_step(statement.get()); }

    struct Line {
        QString category;
        QString message;
        bool dialog;
    };
    sqlite3* db = nullptr;
    std::vector<Line> logged;
};

TEST_F(CreateQueryTest, BindsEveryTypeCodeByPosition) {
    const QList<qint64> types{kTypeInteger, kTypeFloat,   kTypeText,    kTypeBlob,
                              kTypeNull,    kTypeBoolean, kTypeBoolean, kTypeInt64};
    // The blob is given its length because its first byte is zero and would end a C string.
    // 9007199254740993 is 2^53 + 1, which a double can't hold, so a detour through floating point
    // would show.
    const QVariantList values{7,    2.5,   QStringLiteral("Grüße"), QByteArray("\x00\x01z", 3), QVariant(),
                              true, false, qint64{9007199254740993}};
    // Numbered marks reuse a value, so eight values fill ten columns: value 2 appears in columns 1
    // and 2, value 4 in columns 4 and 5. The column numbers below follow from this.
    const auto statement = CreateQueryVLS(
        db, "SELECT ?, typeof(?2), ?2, ?3, typeof(?4), ?4, typeof(?5), ?6, ?7, ?8", types, values);
    ASSERT_TRUE(statement);
    ASSERT_EQ(Step(statement), SQLITE_ROW);
    sqlite3_stmt* row = statement.get();
    EXPECT_EQ(sqlite3_column_int64(row, 0), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(row, 1)), "real");
    EXPECT_EQ(sqlite3_column_double(row, 2), 2.5);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 3))), "Grüße");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(row, 4)), "blob");
    // The length is asserted before the blob is read, since the next check copies three bytes from
    // SQLite's buffer.
    ASSERT_EQ(sqlite3_column_bytes(row, 5), 3);
    EXPECT_EQ(QByteArray(static_cast<const char*>(sqlite3_column_blob(row, 5)), 3),
              QByteArray("\x00\x01z", 3));
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(row, 6)), "null");
    EXPECT_EQ(sqlite3_column_int(row, 7), 1);
    EXPECT_EQ(sqlite3_column_int(row, 8), 0);
    EXPECT_EQ(sqlite3_column_int64(row, 9), 9007199254740993);
}

TEST_F(CreateQueryTest, ValuesAreBoundNotSplicedIntoTheSql) {
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE t (name TEXT); INSERT INTO t VALUES ('a')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    const QString hostile = QStringLiteral("x\" OR 1=1; DROP TABLE t; --'");
    {
        const auto statement = CreateQueryVLS(db, "INSERT INTO t VALUES (?)", {kTypeText}, {hostile});
        ASSERT_EQ(Step(statement), SQLITE_DONE);
    }
    // The comparison is 1 for a row that holds the text exactly and 0 otherwise, so the maximum is
    // 1 only if it was stored unchanged. A count of 2 shows the table and its first row are still
    // there.
    const auto count = CreateQueryVLS(db, "SELECT count(*), max(name = ?) FROM t", {kTypeText}, {hostile});
    ASSERT_EQ(Step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count.get(), 0), 2);
    EXPECT_EQ(sqlite3_column_int(count.get(), 1), 1);
}

TEST_F(CreateQueryTest, LogsTheStatementWithItsValuesFilledIn) {
    const auto statement =
        CreateQueryVLS(db, "SELECT * FROM sqlite_master   WHERE rootpage = ? AND name = ? ",
                       {kTypeInteger, kTypeText}, {7, QStringLiteral("say \"hi\"")});
    EXPECT_TRUE(statement);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].category, "APP");
    EXPECT_FALSE(logged[0].dialog);
    // The integer goes in bare, the text in double quotes with each inner quote doubled, and the
    // spacing of the SQL is kept as it was.
    EXPECT_EQ(logged[0].message,
              "[SQL] SELECT * FROM sqlite_master   WHERE rootpage = 7 AND name = \"say \"\"hi\"\"\" ");
}

TEST_F(CreateQueryTest, LogRenderingOfEachCode) {
    const struct {
        qint64 type;
        QVariant value;
        const char* shown;
    } cases[] = {
        {kTypeInteger, -12, "-12"},
        {kTypeFloat, 2.5, "2.5"},
        {kTypeInt64, qint64{1} << 40, "1099511627776"},
        {kTypeText, QStringLiteral("a\"b"), "\"a\"\"b\""},
        {kTypeBlob, QStringLiteral("raw"), "\"raw\""},
        {kTypeNull, QVariant(), ""},
        {kTypeNull, QStringLiteral("plain"), "plain"},
        {kTypeBoolean, true, "1"},
        {kTypeBoolean, false, "0"},
    };
    for (const auto& c : cases) {
        logged.clear();
        // Nothing steps this statement, so the line comes from creating it. The returned statement
        // is dropped at once.
        CreateQueryVLS(db, "SELECT ?", {c.type}, {c.value});
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].message, QStringLiteral("[SQL] SELECT ") + c.shown) << c.type;
    }
}

TEST_F(CreateQueryTest, LogReplacesTheFirstMarkLeftAtEachStep) {
    // Code 999 leaves both marks, so the second value, 2, goes into the first of them and the last
    // mark stays.
    EXPECT_EQ(StatementLogText("SELECT ?, ?", {999, kTypeInteger}, {1, 2}), "SELECT 2, ?")
        << "an unknown code fills nothing in and leaves its mark for the next value";
    // After the first step the text is SELECT "what?", ? and the first mark is now inside the
    // value, so 5 lands there.
    EXPECT_EQ(StatementLogText("SELECT ?, ?", {kTypeText, kTypeInteger}, {"what?", 5}), "SELECT \"what5\", ?")
        << "a value holding a mark takes the next value into its own text";
    // Without a type code a value isn't used: one code fills one mark.
    EXPECT_EQ(StatementLogText("SELECT ?, ?, ?", {kTypeInteger}, {1, 2, 3}), "SELECT 1, ?, ?");
}

TEST_F(CreateQueryTest, NoLogWhileTheFlagIsOff) {
    LogStatementsVLS = false;
    const auto statement = CreateQueryVLS(db, "SELECT ?", {kTypeInteger}, {3});
    ASSERT_EQ(Step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement.get(), 0), 3);
    EXPECT_TRUE(logged.empty());
}

TEST_F(CreateQueryTest, SurplusValuesAreIgnoredAndMissingOnesAreRefused) {
    // The list of type codes sets how many values are bound, so 2 and 3 are never reached.
    const auto statement = CreateQueryVLS(db, "SELECT ?", {kTypeInteger}, {1, 2, 3});
    ASSERT_EQ(Step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement.get(), 0), 1);

    // The second type code has no value to go with it, which throws instead of leaving the
    // parameter null.
    EXPECT_THROW(CreateQueryVLS(db, "SELECT ?, ?", {kTypeInteger, kTypeInteger}, {1}), std::out_of_range);
    EXPECT_THROW(CreateQueryVLS(nullptr, "SELECT 1", {}, {}), std::invalid_argument);
}

TEST_F(CreateQueryTest, FailedPrepareGivesAnEmptyStatementAndTheDatabaseSaysWhy) {
    // Bad SQL doesn't throw, unlike bad arguments: the caller must test the statement and ask the
    // database for the reason.
    const auto statement = CreateQueryVLS(db, "SELEC nonsense ?", {kTypeInteger}, {1});
    EXPECT_FALSE(statement);
    EXPECT_EQ(sqlite3_errcode(db), SQLITE_ERROR);
}

TEST_F(CreateQueryTest, StatementOwnershipMoves) {
    PreparedStatement first = CreateQueryVLS(db, "SELECT 1", {}, {});
    sqlite3_stmt* raw = first.get();
    PreparedStatement second = std::move(first);
    // A moved-from statement is empty, so the handle has one owner and is finalized once.
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    sqlite3_stmt* released = second.release();
    EXPECT_FALSE(second);
    // After release the wrapper no longer finalizes the handle, so the test does; left open, it
    // would keep the database from closing.
    sqlite3_finalize(released);
}

}  // namespace

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "EngineHarness.h"
#include "ScriptedResponder.h"
#include "platform/AppLog.h"

using core_testing::EngineHarness;

namespace {

class Migrations : public ::testing::Test {
protected:
    void SetUp() override {
        engine = &h.start();
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        exec("CREATE TABLE migrations (dtApplied TEXT, no INTEGER, name TEXT UNIQUE)");
        engine->LocalDB = db;
    }
    void TearDown() override {
        engine->LocalDB = nullptr;
        sqlite3_close(db);
    }
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    QStringList rows() {
        QStringList result;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT no, name, dtApplied FROM migrations ORDER BY no", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            result << QString("%1|%2|%3")
                          .arg(sqlite3_column_int64(stmt, 0))
                          .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))))
                          .arg(
                              QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))));
        }
        sqlite3_finalize(stmt);
        return result;
    }
    QString lastLogMessage() const { return engine->AppLog().last().mid(22); }

    EngineHarness h;
    core::Quorvane_Engine* engine = nullptr;
    sqlite3* db = nullptr;
    testing_support::ScopedScriptedResponder boxes;
    core_testing::ScopedFakeWindows windows;
};

}  // namespace

TEST_F(Migrations, AppliedIsFalseAndLoggedUntilRecorded) {
    EXPECT_FALSE(engine->MigrationApplied(7, "add \"tags\""));
    EXPECT_EQ(lastLogMessage(), "DB Update 7: add \"tags\"");
    // The statement itself is logged with its values filled in.
    EXPECT_TRUE(engine->AppLog()
                    .filter("[SQL] SELECT * FROM migrations   WHERE no = 7 AND name = \"add \"\"tags\"\"\" ")
                    .size() == 1);

    ASSERT_TRUE(engine->MigrationCreateRecord(7, "add \"tags\""));
    const auto before = engine->AppLog().size();
    EXPECT_TRUE(engine->MigrationApplied(7, "add \"tags\""));
    EXPECT_TRUE(engine->AppLog().mid(before).filter("DB Update").isEmpty());
}

TEST_F(Migrations, ASecondRecordOfTheSameNameKeepsTheNumberAndTakesTheNewStamp) {
    ASSERT_TRUE(engine->MigrationCreateRecord(1, "init"));
    const QString firstStamp = rows()[0].section('|', 2);
    h.clock.advanceSeconds(60);
    ASSERT_TRUE(engine->MigrationCreateRecord(2, "init"));
    const QStringList all = rows();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].section('|', 0, 1), "1|init");
    EXPECT_NE(all[0].section('|', 2), firstStamp);
    EXPECT_TRUE(all[0].section('|', 2).startsWith("2026-05-04 09:31:00:"));
}

TEST_F(Migrations, FirstRecordCarriesTheElapsedMicrosecondsOfItsPause) {
    ASSERT_TRUE(engine->MigrationCreateRecord(1, "init"));
    const QString stamp = rows()[0].section('|', 2);
    EXPECT_TRUE(stamp.startsWith("2026-05-04 09:30:00:"));
    const qint64 elapsed = stamp.section(':', 3).toLongLong();
    EXPECT_GE(elapsed, 100000);
}

TEST_F(Migrations, CheckLogsOkOrErrorAndShowsTheBoxOnce) {
    engine->MigrationCheckErrorsAndLog(3, "ok one");
    EXPECT_EQ(lastLogMessage(), "DB Update 3 'ok one': OK");
    EXPECT_TRUE(windows->calls.isEmpty());

    exec("DROP TABLE migrations");
    engine->MigrationCheckErrorsAndLog(4, "broken");
    EXPECT_TRUE(lastLogMessage().startsWith("DB Update 4 'broken': ERROR: 1 no such table: migrations"))
        << lastLogMessage().toStdString();
    EXPECT_EQ(windows->calls, QStringList{"LogShowAndScrollToBottom"});
    ASSERT_EQ(boxes->texts().size(), 1);
    EXPECT_EQ(boxes->texts()[0],
              "There was an error updating your time entries database. Please contact support@quorvane.app "
              "with the "
              "contents of the Log window.");
    engine->MigrationCheckErrorsAndLog(5, "broken too");
    EXPECT_EQ(boxes->texts().size(), 1);
    EXPECT_EQ(windows->calls.size(), 2);
}

TEST_F(Migrations, AFailedQueryLogsTheDatabaseErrorWithTheDialog) {
    exec("DROP TABLE migrations");
    EXPECT_FALSE(engine->MigrationApplied(9, "x"));
    ASSERT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(boxes->texts()[0].contains("no such table"));
    EXPECT_EQ(lastLogMessage(), "DB Update 9: x");
}

TEST_F(Migrations, WithoutADatabaseNothingCrashes) {
    engine->LocalDB = nullptr;
    EXPECT_FALSE(engine->MigrationCreateRecord(1, "a"));
    EXPECT_FALSE(engine->MigrationApplied(1, "a"));
}

TEST_F(Migrations, HasErrorsAlternatesBetweenTheScriptErrorsOfTheNewestLines) {
    // A fresh engine's log is its banner only: no script errors.
    EXPECT_FALSE(engine->HasErrors());
    platform::AppLog::app("ScriptError: one");
    platform::AppLog::app("between");
    platform::AppLog::app("a ScriptError two");
    EXPECT_TRUE(engine->HasErrors());  // reports "two"
    EXPECT_TRUE(engine->HasErrors());  // then "one"
    EXPECT_TRUE(engine->HasErrors());  // then "two" again
    for (int i = 0; i < 11; ++i) platform::AppLog::app("filler");
    EXPECT_FALSE(engine->HasErrors());  // both are out of the newest eleven
}

// The engine's helpers around a local database's schema migrations, and the
// script-error scan of the in-memory log.
#include <sqlite3.h>

#include <QThread>
#include <chrono>

#include "core/AppSettings.h"
#include "core/EngineWindows.h"
#include "core/LogFormat.h"
#include "core/Quorvane_Engine.h"
#include "helpers/modShared.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

namespace core {
namespace {

const QString kApp = QStringLiteral("APP");

// Uses the steady clock, so a difference between two readings is never negative, even when the
// system time is changed. A single reading says nothing about the time of day.
qint64 microsecondCounter() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// SQLite reports on the latest call on the connection, so ask right after the migration's
// statements, before another query replaces the code. A missing connection counts as an error.
bool databaseReportsError(sqlite3* db) {
    if (!db) return true;
    const int code = sqlite3_errcode(db);
    return code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
}

QString databaseErrorMessage(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("No local database is open");
}

int databaseErrorCode(sqlite3* db) { return db ? sqlite3_errcode(db) : SQLITE_MISUSE; }

}  // namespace

// A found row means applied. No row, a query that could not be prepared and a closed database all
// return false, but only the last two also log an error with a dialog.
bool Quorvane_Engine::MigrationApplied(qint64 number, const QString& name) {
    const QString notApplied =
        QStringLiteral("DB Update ") + QString::number(number) + QStringLiteral(": ") + name;
    modShared::PreparedStatement query;
    if (LocalDB) {
        query = modShared::CreateQueryVLS(
            LocalDB, QStringLiteral("SELECT * FROM migrations   WHERE no = ? AND name = ? "),
            {modShared::kTypeInteger, modShared::kTypeText}, {number, name});
    }
    const int step = query ? sqlite3_step(query.get()) : SQLITE_ERROR;
    if (step == SQLITE_ROW) return true;
    if (step != SQLITE_DONE) Log(kApp, databaseErrorMessage(LocalDB), true);
    Log(kApp, notApplied, false);
    return false;
}

bool Quorvane_Engine::MigrationCreateRecord(qint64 number, const QString& name) {
    const QDateTime now = platform::Clock::now();
    // A negative base means no record has been made yet; the first call sets it and later calls
    // measure from it.
    if (migrationBaseMicros_ < 0) migrationBaseMicros_ = microsecondCounter();
    // The pause falls between setting the base and reading the counter, so the suffix grows by at
    // least 100000 with each record: the first ends in 100000 or more, the next in 200000 or more.
    // This keeps records made within one second distinct and in order.
    QThread::msleep(100);
    const QString dtApplied =
        sqlDateTime(now) + QStringLiteral(":") + QString::number(microsecondCounter() - migrationBaseMicros_);

    int step = SQLITE_ERROR;
    if (LocalDB) {
        // When the name is already recorded, only dtApplied changes and the stored number stays.
        auto insert = modShared::CreateQueryVLS(
            LocalDB,
            QStringLiteral(
                "INSERT INTO migrations (dtApplied, no, name) VALUES (?, ?, ?) ON CONFLICT (name) DO "
                "UPDATE SET dtApplied = ?"),
            {modShared::kTypeText, modShared::kTypeInteger, modShared::kTypeText, modShared::kTypeText},
            {dtApplied, number, name, dtApplied});
        if (insert) step = sqlite3_step(insert.get());
    }
    if (step == SQLITE_DONE) return true;
    Log(kApp,
        QStringLiteral("Migration Create Record Error: ") + QString::number(databaseErrorCode(LocalDB)) +
            QStringLiteral(" - ") + databaseErrorMessage(LocalDB),
        false);
    return false;
}

void Quorvane_Engine::MigrationCheckErrorsAndLog(qint64 number, const QString& name) {
    const QString migration =
        QStringLiteral("DB Update ") + QString::number(number) + QStringLiteral(" '") + name;
    // The order matters: the record is written only if the migration left no error, so a failed
    // one is not marked as applied. A failure to write the record takes the error path too.
    if (!databaseReportsError(LocalDB) && MigrationCreateRecord(number, name)) {
        Log(kApp, migration + QStringLiteral("': OK"), false);
        return;
    }
    Log(kApp,
        migration + QStringLiteral("': ERROR: ") + QString::number(databaseErrorCode(LocalDB)) +
            QStringLiteral(" ") + databaseErrorMessage(LocalDB),
        false);
    engineWindows().LogShowAndScrollToBottom();
    if (!migrationBoxShown_) {
        // Set before the box opens, so later failures are logged and show the Log window without
        // another box.
        migrationBoxShown_ = true;
        platform::Dialogs::message(
            QStringLiteral("There was an error updating your time entries database. Please contact ") +
            supportEmail() + QStringLiteral(" with the contents of the Log window."));
    }
}

bool Quorvane_Engine::HasErrors() {
    const QStringList lines = AppLog();
    const qsizetype last = lines.size() - 1;
    if (last < 0) return false;
    // Looks at no more than the eleven latest lines: with last = 30 it checks 30 down to 20, with
    // last = 7 all eight.
    const qsizetype lowest = last > 10 ? last - 10 : 0;
    for (qsizetype i = last; i >= lowest; --i) {
        if (i != lastReportedScriptError_ && lines[i].contains(QStringLiteral("ScriptError"))) {
            lastReportedScriptError_ = i;
            return true;
        }
    }
    return false;
}

}  // namespace core

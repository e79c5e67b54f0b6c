/*
 * Takes bug reports posted as a form, keeps them in a database table and lists them again. The
 * handler checks method, encoding, fields and UTF-8 in that order and stores only after all have
 * passed, so a refused request leaves no row. The store holds the database's mutex around its
 * statements, as the connection is shared with other stores.
 */
#include "ReportRoutes.h"

#include <httplib.h>

#include <chrono>
#include <mutex>

#include "FormCodec.h"
#include "SqliteDb.h"

namespace standin {
namespace {

void refuse(httplib::Response& res, int status, const char* why) {
    res.status = status;
    res.set_content(why, "text/plain; charset=utf-8");
}

}  // namespace

// Runs at each start; IF NOT EXISTS keeps the reports of earlier runs in the same data folder.
ReportStore::ReportStore(SqliteDb& db) : db_(db) {
    std::lock_guard lock(db_.mutex());
    db_.exec(
        "CREATE TABLE IF NOT EXISTS bug_reports (id INTEGER PRIMARY KEY AUTOINCREMENT, received_at INTEGER "
        "NOT NULL,"
        " reason TEXT NOT NULL, text TEXT NOT NULL)");
}

void ReportStore::add(const std::string& reason, const std::string& text) {
    // Whole seconds since 1970, taken before the lock so that waiting for it does not shift the
    // time.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::lock_guard lock(db_.mutex());
    // Bound as parameters, so quotes in a report cannot change the statement.
    db_.query("INSERT INTO bug_reports (received_at, reason, text) VALUES (?, ?, ?)",
              {static_cast<std::int64_t>(now), reason, text});
}

Json ReportStore::all() {
    std::lock_guard lock(db_.mutex());
    Json list = Json::array();
    // Ordered by id, not by time: ids only grow, while several reports may share a second. The row
    // indexes below follow the column order of this SELECT.
    for (const auto& row : db_.query("SELECT received_at, reason, text FROM bug_reports ORDER BY id")) {
        Json report = Json::object();
        report["received_at"] = intOf(row[0]);
        report["reason"] = textOf(row[1]);
        report["text"] = textOf(row[2]);
        list.push_back(std::move(report));
    }
    return list;
}

void handleBugReport(const httplib::Request& req, httplib::Response& res, ReportStore& reports) {
    if (req.method != "POST") return refuse(res, 405, "Method not allowed.");
    const auto fields = parseForm(req.body);
    if (!fields) return refuse(res, 400, "Bad percent encoding.");
    const auto text = fieldValue(*fields, "text");
    const auto reason = fieldValue(*fields, "reason");
    if (!text || !reason) return refuse(res, 400, "The fields text and reason are needed.");
    // Percent decoding can yield any byte, for example 0xff from %FF, so the check has to be made
    // on the decoded fields.
    if (!isValidUtf8(*text) || !isValidUtf8(*reason)) return refuse(res, 400, "The fields must be UTF-8.");
    reports.add(*reason, *text);
    res.status = 200;
    res.set_content("OK", "text/plain");
}

}  // namespace standin

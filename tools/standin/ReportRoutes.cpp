#include "ReportRoutes.h"

#include <httplib.h>

#include <chrono>
#include <mutex>

#include "FormCodec.h"
#include "SqliteDb.h"

namespace standin {
namespace {

bool validUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static const unsigned int kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

void refuse(httplib::Response& res, int status, const char* why) {
    res.status = status;
    res.set_content(why, "text/plain; charset=utf-8");
}

}  // namespace

ReportStore::ReportStore(SqliteDb& db) : db_(db) {
    std::lock_guard lock(db_.mutex());
    db_.exec(
        "CREATE TABLE IF NOT EXISTS bug_reports (id INTEGER PRIMARY KEY AUTOINCREMENT, received_at INTEGER "
        "NOT NULL,"
        " reason TEXT NOT NULL, text TEXT NOT NULL)");
}

void ReportStore::add(const std::string& reason, const std::string& text) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::lock_guard lock(db_.mutex());
    db_.query("INSERT INTO bug_reports (received_at, reason, text) VALUES (?, ?, ?)",
              {static_cast<std::int64_t>(now), reason, text});
}

Json ReportStore::all() {
    std::lock_guard lock(db_.mutex());
    Json list = Json::array();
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
    if (!validUtf8(*text) || !validUtf8(*reason)) return refuse(res, 400, "The fields must be UTF-8.");
    reports.add(*reason, *text);
    res.status = 200;
    res.set_content("OK", "text/plain");
}

}  // namespace standin

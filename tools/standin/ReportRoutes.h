#pragma once

#include "JsonTree.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

class SqliteDb;

// Bug reports as they arrived: reason, text and the time received.
class ReportStore {
public:
    explicit ReportStore(SqliteDb& db);

    void add(const std::string& reason, const std::string& text);
    // [{"reason","text","received_at"}...], oldest first.
    Json all();

private:
    SqliteDb& db_;
};

// POST /bugreporter.php: a form-encoded body with "text" and "reason",
// stored and answered with "OK". A missing field, a bad percent escape or
// text that is not UTF-8 gets 400 with a short reason.
void handleBugReport(const httplib::Request& req, httplib::Response& res, ReportStore& reports);

}  // namespace standin

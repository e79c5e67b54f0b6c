#pragma once

#include "Accounts.h"
#include "ClientAllowance.h"
#include "FaultInjector.h"
#include "HitStore.h"
#include "LogKeeper.h"
#include "Options.h"
#include "ReportRoutes.h"
#include "SiteFiles.h"
#include "SqliteDb.h"
#include "SqliteReaders.h"
#include "TreeStore.h"
#include "UpdateRoute.h"

namespace httplib {
struct Request;
struct Response;
class Server;
}  // namespace httplib

namespace standin {

// Everything the stand-in keeps, and the one entry every request goes
// through.
class Service {
public:
    explicit Service(const Options& options);

    // Registers the request and error handlers on the server.
    void attach(httplib::Server& server);

    void handle(const httplib::Request& req, httplib::Response& res);
    // Lets held-back replies go so the server can stop at once.
    void shutdown();
    // The address the stand-in listens on, once it is known.
    void setBaseUrl(const std::string& baseUrl) { update_.setBaseUrl(baseUrl); }

private:
    void route(const httplib::Request& req, httplib::Response& res);
    bool servesSiteFile(const httplib::Request& req) const;
    bool allowed(ClientAllowance& allowance, const httplib::Request& req, httplib::Response& res);

    Options options_;
    SqliteDb db_;
    SqliteReaders readers_;
    Accounts accounts_;
    TreeStore tree_;
    HitStore hits_;
    ReportStore reports_;
    SiteFiles site_;
    UpdateRoute update_;
    FaultInjector faults_;
    ClientAllowance signups_;
    ClientAllowance collects_;
    ClientAllowance reportPosts_;
    // Last, so that it stops first.
    LogKeeper logKeeper_;
};

// At most this many ranges in one Range header; more get 416, as one
// header could otherwise ask for a reply many times the file's size.
constexpr size_t kMostRanges = 4;

// Largest request body taken, counted after any content encoding is
// undone; longer ones get 413.
constexpr size_t kMaxBodyBytes = 1024 * 1024;

// Largest analytics hit taken: the collector takes one hit per request, of
// at most this many bytes; a longer body gets 413 before it is read whole.
constexpr size_t kMaxHitBytes = 8 * 1024;

}  // namespace standin

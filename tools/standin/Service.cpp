#include "Service.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

#include "CollectRoutes.h"
#include "DatabaseRoutes.h"
#include "FormCodec.h"
#include "IdentityRoutes.h"
#include "Replies.h"
#include "TestControl.h"

namespace standin {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

bool isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

const char* const kFaultHeader = "X-Standin-Injected-Fault";

bool isIdentityPath(const std::string& path) { return startsWith(path, "/v1/"); }

std::string refusalText(int status) {
    switch (status) {
        case 400:
            return "Bad request.";
        case 404:
            return "Not found.";
        case 405:
            return "Method not allowed.";
        case 413:
            return "Payload too large.";
        case 414:
            return "URI too long.";
        case 416:
            return "Range not satisfiable.";
        default:
            return "Request refused.";
    }
}

// Fills the body of replies that the HTTP layer refused by itself
// (oversized body, unknown method) in the shape of the service asked.
void describeRefusal(const httplib::Request& req, httplib::Response& res) {
    // Injected faults keep exactly the body the test asked for.
    if (!res.body.empty() || res.has_header(kFaultHeader)) return;
    std::string message = refusalText(res.status);
    if (isIdentityPath(req.path)) {
        replyIdentityError(res, res.status, message);
    } else {
        replyDatabaseError(res, res.status, message);
    }
}

// Reads the body through the HTTP layer, which undoes any content encoding
// (gzip, deflate, br) on the way. The size limit counts the decoded bytes,
// so a small compressed body cannot unpack into a huge one: the read stops
// at the first byte past the limit. A body announced longer than the limit
// is not read at all.
bool readLimitedBody(const httplib::Request& req, const httplib::ContentReader& reader, std::string& body,
                     httplib::Response& res) {
    const size_t limit = req.path == "/collect" ? kMaxHitBytes : kMaxBodyBytes;
    bool tooLarge = req.get_header_value<uint64_t>("Content-Length") > limit;
    bool complete = !tooLarge && reader([&](const char* data, size_t length) {
        if (length > limit - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (complete) return true;
    if (tooLarge) {
        res.status = 413;
    } else if (res.status < 400) {
        res.status = 400;
    }
    // The rest of the body is still on the wire.
    res.set_header("Connection", "close");
    return false;
}

}  // namespace

Service::Service(const Options& options)
    : options_(options),
      db_((std::filesystem::path(options.dataFolder) / "standin.sqlite").string()),
      readers_(db_.path(), TreeStore::kConcurrentReads, TreeStore::kKeptForSmallReads),
      accounts_(db_, readers_, options.tokenLifetimeSeconds, static_cast<int>(options.passwordIterations),
                options.mostAccounts),
      tree_(db_, readers_, options.memberQuotaBytes, options.sessionsQuotaBytes, options.databaseQuotaBytes),
      hits_(db_),
      reports_(db_),
      site_(options.siteFolder),
      update_(options.dataFolder, site_),
      signups_({options.signupsPerHour, std::chrono::hours(1), 0}),
      collects_({options.openRequestsPerMinute, std::chrono::minutes(1), options.openBytesPerClient}),
      reportPosts_({options.openRequestsPerMinute, std::chrono::minutes(1), options.openBytesPerClient}),
      logKeeper_(db_, readers_) {}

void Service::attach(httplib::Server& server) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    httplib::Server::HandlerWithContentReader withBody =
        [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            httplib::Request full = req;
            if (readLimitedBody(req, reader, full.body, res)) {
                handle(full, res);
            } else {
                describeRefusal(req, res);
            }
        };
    server.Get(".*", handler);
    server.Options(".*", handler);
    server.Delete(".*", handler);
    // Every request that carries a body comes through its reader.
    server.Post(".*", withBody);
    server.Put(".*", withBody);
    server.Patch(".*", withBody);
    server.Delete(".*", withBody);
    server.set_payload_max_length(kMaxBodyBytes);
    // Replies go out in pieces; without this each would wait for the client's delayed ACK.
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.ranges.size() <= kMostRanges) return httplib::Server::HandlerResponse::Unhandled;
        // The server would cut the reply into every range asked for: none is taken.
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 416;
        res.set_header("Connection", "close");  // a body may still be on the wire
        describeRefusal(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_error_handler(
        [](const httplib::Request& req, httplib::Response& res) { describeRefusal(req, res); });
}

void Service::shutdown() { faults_.release(); }

void Service::handle(const httplib::Request& req, httplib::Response& res) {
    try {
        route(req, res);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane-standin: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                     error.what());
        res.body.clear();
        replyDatabaseError(res, 500, "Internal error.");
    }
}

void Service::route(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    if (hasControlCharacter(path)) {
        replyDatabaseError(res, 400, "Invalid path: control characters are not allowed.");
        return;
    }
    if (startsWith(path, "/__test/")) {
        if (options_.testControl && isLoopback(req.remote_addr)) {
            handleTestControl(req, res, accounts_, faults_, hits_, reports_);
        } else {
            replyDatabaseError(res, 404, "Not found.");
        }
        return;
    }
    // HEAD only probes the connection (the REST client opens its
    // connection that way), so injected faults wait for a real request.
    const bool probe = req.method == "HEAD";
    if (auto failure = probe ? std::nullopt : faults_.takeFailure()) {
        res.status = failure->status;
        res.set_header(kFaultHeader, "1");
        res.set_content(failure->body, "application/json; charset=utf-8");
        return;
    }

    if (update_.serve(req, res)) {
        // the signed update description
    } else if (isIdentityPath(path)) {
        if (path != "/v1/accounts:signUp" || req.method != "POST" || allowed(signups_, req, res))
            handleIdentity(req, res, accounts_, options_.apiKey);
    } else if (path == "/collect") {
        if (req.method != "POST" || allowed(collects_, req, res)) handleCollect(req, res, hits_);
    } else if (path == "/bugreporter.php" && req.method == "POST") {
        if (allowed(reportPosts_, req, res)) handleBugReport(req, res, reports_);
    } else if (endsWith(path, ".json") && !servesSiteFile(req)) {
        handleDatabase(req, res, accounts_, tree_);
    } else if (auto file = (req.method == "GET" || req.method == "HEAD") ? site_.read(path) : std::nullopt) {
        res.status = 200;
        res.set_content(file->content, file->contentType);
    } else {
        replyDatabaseError(res, 404, "Not found.");
    }

    if (!probe) faults_.stallIfAsked();
}

// Counts the request against the client address's allowance; a refused
// one is answered here, in the shape of the service asked.
bool Service::allowed(ClientAllowance& allowance, const httplib::Request& req, httplib::Response& res) {
    const auto verdict = allowance.take(req.remote_addr, static_cast<std::int64_t>(req.body.size()));
    if (verdict == ClientAllowance::Verdict::Granted) return true;
    if (isIdentityPath(req.path)) {
        replyIdentityError(res, 400, "TOO_MANY_ATTEMPTS_TRY_LATER");
    } else if (req.path == "/bugreporter.php") {
        res.status = 429;
        res.set_content(verdict == ClientAllowance::Verdict::TooMuch ? "Too much sent from this address."
                                                                     : "Too many requests.",
                        "text/plain; charset=utf-8");
    } else {
        replyDatabaseError(res, 429,
                           verdict == ClientAllowance::Verdict::TooMuch ? "Too much sent from this address."
                                                                        : "Too many requests.");
    }
    return false;
}

// The database always needs "auth=", so a plain GET of a ".json" file that
// the site holds (the update description) is the site's.
bool Service::servesSiteFile(const httplib::Request& req) const {
    if (req.method != "GET" && req.method != "HEAD") return false;
    auto query = parseForm(queryOf(req.target));
    if (!query || fieldValue(*query, "auth")) return false;
    return site_.read(req.path).has_value();
}

}  // namespace standin

/*
 * Serves reads, writes and deletions on the JSON tree. handleDatabase narrows a request step by
 * step: the path must parse, the method must be known, the token must name a member, and the
 * access rules must let that member read or write there; only then is the tree touched. A failed
 * step writes its own error reply and ends the request, so when authenticate returns nothing the
 * answer is already in place. A PUT goes on to write, which tests the body's size and shape before
 * storing it.
 */
#include "DatabaseRoutes.h"

#include <httplib.h>

#include "AccessRules.h"
#include "Accounts.h"
#include "FormCodec.h"
#include "JsonParse.h"
#include "Replies.h"
#include "TreeStore.h"

namespace standin {

namespace {

const char* const kPermissionDenied = "Permission denied";
const char* const kTokenExpired = "Auth token is expired";
const char* const kBadData = "Invalid data; couldn't parse JSON object, array, or value.";

// The member a request acts for, or nullopt after an error reply.
std::optional<std::string> authenticate(const httplib::Request& req, httplib::Response& res,
                                        Accounts& accounts) {
    auto query = parseForm(queryOf(req.target));
    if (!query) {
        replyDatabaseError(res, 400, "Invalid query string.");
        return std::nullopt;
    }
    auto token = fieldValue(*query, "auth");
    if (!token || token->empty()) {
        replyDatabaseError(res, 401, kPermissionDenied);
        return std::nullopt;
    }
    TokenCheck check = accounts.checkIdToken(*token);
    // This reply and the one below are both 401, so the text is all that tells an expired token
    // from one refused for another reason.
    if (check.state == TokenState::Expired) {
        replyDatabaseError(res, 401, kTokenExpired);
        return std::nullopt;
    }
    if (check.state != TokenState::Valid) {
        replyDatabaseError(res, 401, kPermissionDenied);
        return std::nullopt;
    }
    return check.localId;
}

void write(const httplib::Request& req, httplib::Response& res, const TreePath& path, TreeStore& tree) {
    // Depth and value count are taken from the raw text, before parseJson builds anything, so an
    // oversized body is refused without the cost of a tree.
    if (nestingDepth(req.body) > kMaxNesting) {
        replyDatabaseError(res, 400, "Invalid data; the value is nested too deeply.");
        return;
    }
    if (countValues(req.body) > kMaxValues) {
        replyDatabaseError(res, 413, "Invalid data; a write may hold at most 10000 values.");
        return;
    }
    // An empty optional means the text did not parse. The JSON text null does parse, and is
    // handled further down as a deletion.
    const std::optional<Json> value = parseJson(req.body);
    if (!value) {
        replyDatabaseError(res, 400, kBadData);
        return;
    }
    auto normalized = normalizeValue(*value);
    if (!normalized) {
        replyDatabaseError(res, 400, "Invalid data; a member name holds a character that is not allowed.");
        return;
    }
    // A path holds at most 32 levels in all: those the value adds count too.
    if (path.size() + levelsOf(*normalized) > kMaxPathSegments) {
        // A path of 30 segments leaves room for 2 levels; a value that adds 3 makes 33 and ends
        // here.
        replyDatabaseError(res, 400, "Invalid data; a path may be at most 32 levels deep.");
        return;
    }
    // Tested after normalizing, so a value that only becomes null there removes the path as well.
    if (normalized->is_null()) {
        tree.remove(path);
        replyJson(res, 200, nullptr);
        return;
    }
    try {
        tree.put(path, *normalized);
    } catch (const QuotaExceeded&) {
        replyDatabaseError(res, 413, "Storage quota exceeded; delete some data first.");
        return;
    }
    // Echoes what was stored, which differs from what was sent wherever normalizing changed it.
    replyJson(res, 200, *normalized);
}

}  // namespace

void handleDatabase(const httplib::Request& req, httplib::Response& res, Accounts& accounts,
                    TreeStore& tree) {
    auto path = parseDatabasePath(req.path);
    if (!path) {
        replyDatabaseError(res, 400, "Invalid path: Invalid token in path");
        return;
    }
    bool reading = req.method == "GET" || req.method == "HEAD";
    if (!reading && req.method != "PUT" && req.method != "DELETE") {
        replyDatabaseError(res, 405, "Method not allowed.");
        return;
    }
    auto localId = authenticate(req, res, accounts);
    if (!localId) return;
    // Decided before the tree is looked at, so a refusal is the same whether or not the path holds
    // a value.
    if (reading ? !mayRead(*path, *localId) : !mayWrite(*path, *localId)) {
        replyDatabaseError(res, 401, kPermissionDenied);
        return;
    }
    if (reading) {
        replyJson(res, 200, tree.get(*path));
    } else if (req.method == "PUT") {
        write(req, res, *path, tree);
    } else {
        tree.remove(*path);
        replyJson(res, 200, nullptr);
    }
}

}  // namespace standin

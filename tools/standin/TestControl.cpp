#include "TestControl.h"

#include <httplib.h>

#include "Accounts.h"
#include "FaultInjector.h"
#include "HitStore.h"
#include "Replies.h"
#include "ReportRoutes.h"

namespace standin {

namespace {

Json ok() {
    Json reply = Json::object();
    reply["ok"] = true;
    return reply;
}

// A member that is missing or not an integer, such as "3" or 2.5, gives the fallback and no error.
int intMember(const Json& body, const char* name, int fallback) {
    auto it = body.find(name);
    return it != body.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

}  // namespace

void handleTestControl(const httplib::Request& req, httplib::Response& res, Accounts& accounts,
                       FaultInjector& faults, HitStore& hits, ReportStore& reports) {
    if (req.method == "GET" && req.path == "/__test/hits") {
        replyJson(res, 200, hits.all());
        return;
    }
    if (req.method == "GET" && req.path == "/__test/reports") {
        replyJson(res, 200, reports.all());
        return;
    }
    // The two GET paths have returned by now, so other methods, and a GET of a POST path, get 404.
    if (req.method != "POST") {
        replyDatabaseError(res, 404, "Not found.");
        return;
    }
    // An empty body counts as {}, so calls without settings need not send one. With exceptions
    // turned off, bad JSON comes back as a discarded value, which the next test answers with 400,
    // even for an unknown path.
    Json body = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        replyDatabaseError(res, 400, "Test control bodies are JSON objects.");
        return;
    }
    if (req.path == "/__test/expire-tokens") {
        accounts.expireAllIdTokens();
    } else if (req.path == "/__test/clock") {
        auto seconds = body.find("seconds");
        // There is no fallback here, unlike the counts below: a clock without a usable time is
        // refused and left as it was.
        if (seconds == body.end() || !seconds->is_number_integer()) {
            replyDatabaseError(res, 400, "The clock needs whole seconds since the epoch.");
            return;
        }
        accounts.fixClock(seconds->get<std::int64_t>());
    } else if (req.path == "/__test/fail-next") {
        InjectedFailure failure;
        failure.status = intMember(body, "status", 500);
        auto text = body.find("body");
        failure.body = text != body.end() && text->is_string() ? text->get<std::string>()
                                                               : R"({"error":"Injected failure"})";
        // A body of {"count":3} asks for three failures with status 500 and the default text; an
        // empty one asks for a single failure.
        faults.failNext(intMember(body, "count", 1), failure);
    } else if (req.path == "/__test/stall-next") {
        faults.stallNext(intMember(body, "count", 1), intMember(body, "ms", 2000));
    } else if (req.path == "/__test/disable-user") {
        auto user = body.find("user");
        // The tests run from left to right, so disable() is called only with a string. A missing
        // name and an unknown user get the same 404.
        if (user == body.end() || !user->is_string() || !accounts.disable(user->get<std::string>())) {
            replyDatabaseError(res, 404, "No such user.");
            return;
        }
    } else {
        replyDatabaseError(res, 404, "Not found.");
        return;
    }
    replyJson(res, 200, ok());
}

}  // namespace standin

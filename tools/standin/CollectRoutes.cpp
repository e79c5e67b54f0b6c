#include "CollectRoutes.h"

#include <httplib.h>

#include <string_view>

#include "HitStore.h"
#include "Replies.h"

namespace standin {

void handleCollect(const httplib::Request& req, httplib::Response& res, HitStore& hits) {
    if (req.method != "POST") {
        replyDatabaseError(res, 405, "Method not allowed.");
        return;
    }
    // The body is one form-encoded hit, as the collector takes them: one a
    // request. A line end may close it; a second line is a second hit.
    std::string_view body = req.body;
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (body.find_first_of("\r\n") != std::string_view::npos) {
        replyDatabaseError(res, 400, "Malformed hit: one hit per request.");
        return;
    }
    std::vector<FormFields> hit;
    if (!body.empty()) {
        auto fields = parseForm(body);
        if (!fields) {
            replyDatabaseError(res, 400, "Malformed hit: bad percent encoding.");
            return;
        }
        hit.push_back(std::move(*fields));
    }
    hits.add(hit);
    res.status = 200;
    res.set_content("", "text/plain");
}

}  // namespace standin

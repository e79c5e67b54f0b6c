#include "CollectRoutes.h"

#include <httplib.h>

#include <sstream>

#include "HitStore.h"
#include "Replies.h"

namespace standin {

void handleCollect(const httplib::Request& req, httplib::Response& res, HitStore& hits) {
    if (req.method != "POST") {
        replyDatabaseError(res, 405, "Method not allowed.");
        return;
    }
    std::vector<FormFields> batch;
    std::istringstream lines(req.body);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        auto fields = parseForm(line);
        // One bad line refuses the whole batch, so nothing is half stored.
        if (!fields) {
            replyDatabaseError(res, 400, "Malformed hit: bad percent encoding.");
            return;
        }
        batch.push_back(std::move(*fields));
    }
    hits.add(batch);
    res.status = 200;
    res.set_content("", "text/plain");
}

}  // namespace standin

/*
 * Builds the two error shapes and sends them through replyJson, which alone sets status, text and
 * content type. Members go out in the order they are assigned here.
 */
#include "Replies.h"

#include <httplib.h>

namespace standin {

void replyJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // The -1 keeps the text on one line. With the default error handler dump throws on invalid
    // UTF-8; here bad bytes become U+FFFD instead.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void replyIdentityError(httplib::Response& res, int status, const std::string& message,
                        const std::string& reason) {
    Json error = Json::object();
    error["code"] = status;
    error["message"] = message;
    Json detail = Json::object();
    detail["message"] = message;
    detail["domain"] = "global";
    detail["reason"] = reason;
    error["errors"] = Json::array({detail});
    Json body = Json::object();
    body["error"] = error;
    replyJson(res, status, body);
}

void replyDatabaseError(httplib::Response& res, int status, const std::string& message) {
    Json body = Json::object();
    body["error"] = message;
    replyJson(res, status, body);
}

}  // namespace standin

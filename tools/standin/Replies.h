#pragma once

#include <string>

#include "JsonTree.h"

namespace httplib {
struct Response;
}

namespace standin {

// Every reply body is JSON in a stable member order.
void replyJson(httplib::Response& res, int status, const Json& body);

// The identity service's error shape:
// {"error":{"code":400,"message":"EMAIL_EXISTS","errors":[...]}}
void replyIdentityError(httplib::Response& res, int status, const std::string& message,
                        const std::string& reason = "invalid");

// The realtime database's error shape: {"error":"Permission denied"}
void replyDatabaseError(httplib::Response& res, int status, const std::string& message);

}  // namespace standin

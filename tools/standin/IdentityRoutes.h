#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

class Accounts;

// The identity service: sign-up, password sign-in, account update and the
// refresh-token exchange, each behind the web API key.
void handleIdentity(const httplib::Request& req, httplib::Response& res, Accounts& accounts,
                    const std::string& apiKey);

}  // namespace standin

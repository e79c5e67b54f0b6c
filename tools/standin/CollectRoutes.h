#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

class HitStore;

// The analytics collector: a form-encoded body with one hit per line.
void handleCollect(const httplib::Request& req, httplib::Response& res, HitStore& hits);

}  // namespace standin

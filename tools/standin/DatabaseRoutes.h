#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

class Accounts;
class TreeStore;

// GET, PUT and DELETE of "<path>.json?auth=<ID token>" on the JSON tree.
void handleDatabase(const httplib::Request& req, httplib::Response& res, Accounts& accounts, TreeStore& tree);

}  // namespace standin

#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

class Accounts;
class FaultInjector;
class HitStore;
class ReportStore;

// Hooks for tests under "/__test/", served only when the stand-in was
// started with --test-control:
//   POST /__test/expire-tokens                    every ID token expires now
//   POST /__test/clock {"seconds"}                token times stand at that second
//   POST /__test/fail-next  {"count","status","body"}  fail the next requests
//   POST /__test/stall-next {"count","ms"}        hold back the next replies
//   POST /__test/disable-user {"user"}            e-mail address or user id
//   GET  /__test/hits                             the stored analytics hits
//   GET  /__test/reports                          the stored bug reports
// HEAD requests, which only probe a connection, use up no fault.
void handleTestControl(const httplib::Request& req, httplib::Response& res, Accounts& accounts,
                       FaultInjector& faults, HitStore& hits, ReportStore& reports);

}  // namespace standin

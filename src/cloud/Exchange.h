#pragma once

#include <QString>

#include "cloud/CallOutcome.h"

namespace kits {
class RestClient;
}

namespace cloud {

// The requests of one attempt over one connected client: each is logged
// with its request line, sent, and judged by the services' one success
// rule (a whole reply with status 200; 201 and 204 are failures too).
// A failed request comes back as Refused with the reply body as its value;
// the request path then works out what went wrong.
class Exchange {
public:
    explicit Exchange(kits::RestClient& client) : client_(client) {}

    CallOutcome send(const QString& verb, const QString& path, const QString& body);
    CallOutcome sendNoBody(const QString& verb, const QString& path);

    // The client of the last request, for an attempt that reports its own failure.
    const kits::RestClient& client() const { return client_; }

private:
    CallOutcome judged(const QString& reply) const;

    kits::RestClient& client_;
};

// Logs what a successful operation did, then "Success.".
void logSuccess(const QString& line);

}  // namespace cloud

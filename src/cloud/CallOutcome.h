#pragma once

#include <QString>

namespace cloud {

// How a cloud operation ended. Windows decide on this, never on the wording
// of LastError().
enum class CallStatus {
    Ok,
    // No connection: the connection box (or the log's dialog) has been shown,
    // or the connection was busy with an outer call. LastError() is empty.
    NotConnected,
    // The service refused or broke a request, or an argument could not go
    // into a path. LastError() says why.
    Refused,
    // The service answered, but not with what the operation needs; the log
    // says so. LastError() is empty.
    InvalidReply,
};

// The result of one request through the client's request path: the status
// and the reply body.
struct CallOutcome {
    CallStatus status = CallStatus::Ok;
    QString value;

    bool ok() const { return status == CallStatus::Ok; }
};

}  // namespace cloud

/*
 * Sends requests over a borrowed client, logging each one before it goes out, and turns the
 * client's state after the reply into an Ok or Refused outcome.
 */
#include "cloud/Exchange.h"

#include "kits/RestClient.h"
#include "platform/AppLog.h"

namespace cloud {

CallOutcome Exchange::send(const QString& verb, const QString& path, const QString& body) {
    platform::AppLog::app(QStringLiteral("<- ") + client_.Host() + path);
    return judged(client_.FullRequestString(verb, path, body));
}

CallOutcome Exchange::sendNoBody(const QString& verb, const QString& path) {
    platform::AppLog::app(QStringLiteral("<- ") + client_.Host() + path);
    return judged(client_.FullRequestNoBody(verb, path));
}

void logSuccess(const QString& line) {
    platform::AppLog::app(line);
    platform::AppLog::app(QStringLiteral("Success."));
}

CallOutcome Exchange::judged(const QString& reply) const {
    // A status of 200 is not enough: a transfer can still fail after its status line, so the
    // client must report success too.
    const bool succeeded = client_.LastMethodSuccess() && client_.ResponseStatusCode() == 200;
    return {succeeded ? CallStatus::Ok : CallStatus::Refused, reply};
}

}  // namespace cloud

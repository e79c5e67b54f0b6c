/*
 * Carries a cloud operation from its call line to a recorded outcome. An operation calls prologue
 * first, then refuseBadSegments where path parts need a check, then request, which connects, runs
 * the attempt and hands a failure to DisplayError. DisplayError composes the member's text and may
 * log in again, after which request repeats the attempt. The failure text and status are single
 * fields, so an operation nested in another writes to the same ones.
 */
#include "cloud/Quorvane_API.h"

#include "cloud/CloudHost.h"
#include "cloud/DatabasePaths.h"
#include "cloud/ErrorTranslation.h"
#include "cloud/Exchange.h"
#include "cloud/PathSegments.h"
#include "kits/JsonObject.h"
#include "kits/ReplyText.h"
#include "kits/RestClient.h"
#include "kits/ServiceSettings.h"
#include "platform/AppLog.h"
#include "platform/Dialogs.h"

namespace cloud {
namespace {

using platform::AppLog;

const QString kTwoLineEnds = QStringLiteral("\n\n");
const QString kExpiredToken = QStringLiteral("Auth token is expired");

// Clears a busy flag however the connection attempt ends.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

Quorvane_API::Quorvane_API(CloudHost& host) : host_(host) {}
Quorvane_API::~Quorvane_API() = default;

QString Quorvane_API::LastError() const { return LastErrorMessage; }

// Has to run before anything that can fail. A successful request leaves lastStatus_ alone, so the
// Ok a caller reads comes from this reset.
void Quorvane_API::prologue(const QString& callLine) {
    LastErrorMessage.clear();
    JustRemovedSession = false;
    lastStatus_ = CallStatus::Ok;
    AppLog::app(callLine);
}

// Runs the attempt at most twice: on the second round mayRetry is false, and DisplayError returns
// true only when it is set.
CallOutcome Quorvane_API::request(const Call& call, const Attempt& attempt) {
    Client client = connect(call);
    for (int attemptNumber = 1;; ++attemptNumber) {
        // Tested inside the loop because the reconnect before a repeat can yield null just as the
        // first connect can.
        if (!client) return failed(CallStatus::NotConnected);
        Exchange exchange(*client);
        const CallOutcome outcome = attempt(exchange);
        if (outcome.ok()) return outcome;
        // This path skips DisplayError, so such a call is not repeated for an expired token
        // either.
        if (call.report == Report::ByAttempt) return failed(outcome.status, outcome.value);

        const bool mayRetry = call.retriesExpiredToken && attemptNumber < 2;
        if (DisplayError(call.purpose, *client, outcome.value, mayRetry)) {
            // A shared connection is made anew for the repeat; a direct one is kept.
            if (call.link != Link::Direct) {
                // Closes the old connection first; assigning alone would open the new one while
                // the old one still exists.
                client.reset();
                client = connect(call);
            }
            continue;
        }
        if (call.report == Report::Box) showLastError();
        return failed(CallStatus::Refused, outcome.value);
    }
}

Quorvane_API::Client Quorvane_API::connect(const Call& call) {
    switch (call.link) {
        case Link::Identity:
            return GetAuthRest(call.purpose);
        case Link::TokenService:
            return GetAuthRest(call.purpose, kits::ServiceSettings::current().tokenRefresh());
        case Link::Database:
            return GetFirebaseRest(call.purpose);
        case Link::Direct:
            return connectDirect();
    }
    return nullptr;
}

CallOutcome Quorvane_API::failed(CallStatus status, const QString& value) {
    lastStatus_ = status;
    return {status, value};
}

Quorvane_API::Client Quorvane_API::GetAuthRest(const QString& purpose) {
    return GetAuthRest(purpose, kits::ServiceSettings::current().identity());
}

Quorvane_API::Client Quorvane_API::GetAuthRest(const QString& purpose,
                                               const kits::ServiceEndpoint& endpoint) {
    // The identity and token services share this one flag, so connecting to either blocks a nested
    // connect to the other.
    return connectShared(authRestBusy_, QStringLiteral("auth"), endpoint, purpose);
}

Quorvane_API::Client Quorvane_API::GetFirebaseRest(const QString& purpose) {
    return connectShared(firebaseRestBusy_, QStringLiteral("DB"), kits::ServiceSettings::current().database(),
                         purpose);
}

Quorvane_API::Client Quorvane_API::connectShared(bool& busy, const QString& typeWord,
                                                 const kits::ServiceEndpoint& endpoint,
                                                 const QString& purpose) {
    if (busy) return nullptr;
    // Created only after the busy test: a nested call that built its own scope would clear the
    // outer call's flag on leaving. The scope covers connecting and the failure box, not the
    // requests made later over the returned client.
    BusyScope busyScope(busy);

    auto client = std::make_unique<kits::RestClient>();
    client->SetConnectTimeoutMs(kConnectTimeoutMs);
    client->SetIdleTimeoutMs(idleTimeoutMs_);
    client->SetResumesTlsSessions(true);  // the service clients all live on the main thread
    if (client->Connect(endpoint.host, endpoint.port, endpoint.tls, true)) {
        host_.SetSystemOffline(false);
        return client;
    }

    // Offline first, so anything running inside the box already sees it.
    host_.SetSystemOffline(true);
    // For the database this reads, for example, "Error establishing DB connection for getting
    // sessions".
    const QString message = QStringLiteral("Error establishing {type} connection for {for}")
                                .replace(QStringLiteral("{type}"), typeWord)
                                .replace(QStringLiteral("{for}"), purpose);
    AppLog::app(message + QStringLiteral(": ") + client->LastErrorText());
    platform::Dialogs::message(
        message + QStringLiteral(":") + kTwoLineEnds +
        QStringLiteral("Please check your DNS settings and internet connection and try again."));
    return nullptr;
}

Quorvane_API::Client Quorvane_API::connectDirect() {
    const kits::ServiceEndpoint endpoint = kits::ServiceSettings::current().database();
    auto client = std::make_unique<kits::RestClient>();
    client->SetResumesTlsSessions(true);
    if (client->Connect(endpoint.host, endpoint.port, endpoint.tls, true)) return client;
    AppLog::app(client->LastErrorText(), true);
    return nullptr;
}

// Reads the token afresh on each call. Attempts call it inside their lambda so that a repeat
// carries the renewed token instead of the expired one.
QString Quorvane_API::GetAuth_() const { return authQuery(host_.GetUserIdToken()); }

void Quorvane_API::showLastError() const { platform::Dialogs::message(LastError()); }

bool Quorvane_API::DisplayError(const QString& purpose, kits::RestClient& client, const QString& reply,
                                bool mayRetry) {
    // When the transfer failed and the status is not 200 either, this text is logged and then,
    // unless a retry starts, replaced by the "Error" text below. With status 200 it stands as the
    // final text.
    if (!client.LastMethodSuccess()) {
        LastErrorMessage = QStringLiteral("Bad response ") + purpose + kTwoLineEnds +
                           QStringLiteral(
                               "The following information may help debug the issue. You might find "
                               "more information in the application log.") +
                           kTwoLineEnds + TranslateErrorCode(client.LastErrorText());
        AppLog::app(LastErrorMessage);
    }
    if (client.ResponseStatusCode() == 200) return false;

    // Replies are logged and shown cut to a readable length: a service can
    // answer with megabytes.
    AppLog::app(kits::shownReplyText(client.ResponseStatusText()));
    AppLog::app(kits::shownReplyText(reply));
    AppLog::app(QStringLiteral("Failed."));

    QString explanation = reply;
    kits::JsonObject json;
    json.Load(reply);
    const auto errorObject = json.ObjectOf(QStringLiteral("error"));
    // {"error":{"message":"X"}} makes X the explanation and leaves errorText empty, so it cannot
    // start a retry. {"error":"Auth token is expired"} fills errorText and can. A reply with
    // neither is explained by its whole text.
    if (errorObject) explanation = errorObject->StringOf(QStringLiteral("message"));
    // An "error" object counts only through its "message".
    const QString errorText = errorObject ? QString() : json.StringOf(QStringLiteral("error"));

    // RetryingAuth guards the whole object: a request made inside the login that fails with the
    // same text is reported instead of starting another login.
    if (mayRetry && errorText.compare(kExpiredToken, Qt::CaseInsensitive) == 0 && !RetryingAuth) {
        RetryingAuth = true;
        AppLog::app(QStringLiteral("-- Auth token expired, retrying auth"));
        LoginWithRefreshToken();  // reports its own failure
        RetryingAuth = false;
        // True even when the login failed. The repeat then runs with mayRetry false, so a second
        // failure ends in a message and not in a loop.
        return true;
    }
    if (!errorText.isEmpty()) explanation = errorText;

    // Translated before it is cut, so a known code is found even beyond the shown length.
    LastErrorMessage = QStringLiteral("Error ") + purpose + kTwoLineEnds +
                       kits::shownReplyText(TranslateErrorCode(explanation));
    AppLog::app(LastErrorMessage);
    return false;
}

QString Quorvane_API::TranslateErrorCode(const QString& text) const {
    return cloud::TranslateErrorCode(text);
}

// Call after prologue, which would clear the text set here, and before request, so that a refused
// operation never connects. The first unusable part in the order user id, date, time gives the
// reason. With which = kDate | kTime (3) the kUserId bit (4) is unset and the stored id is not
// looked at.
bool Quorvane_API::refuseBadSegments(const Call& call, int which, const QString& date, const QString& time) {
    QString reason;
    if ((which & kUserId) && !isValidUserIdSegment(host_.GetUserID())) {
        reason = QStringLiteral("No usable user id is stored. Please log in again.");
    } else if ((which & kDate) && !isValidDateSegment(date)) {
        reason = QStringLiteral("The date \"%1\" is not a valid date (YYYY-MM-DD).").arg(date);
    } else if ((which & kTime) && !isValidTimeSegment(time)) {
        reason = QStringLiteral("The time \"%1\" is not a valid time (HH:MM:SS).").arg(time);
    } else {
        return false;
    }
    LastErrorMessage = QStringLiteral("Error ") + call.purpose + kTwoLineEnds + reason;
    AppLog::app(LastErrorMessage);
    if (call.report == Report::Box) showLastError();
    if (call.report == Report::ByAttempt) AppLog::app(LastErrorMessage, true);
    // Called only to record the status; the outcome it returns is not needed here.
    failed(CallStatus::Refused);
    return true;
}

// Later requests read the user id and ID token back from the host, so all four values must belong
// to the same account.
void Quorvane_API::storeAccount(const QString& userName, const QString& userId, const QString& idToken,
                                const QString& refreshToken) {
    host_.SetUsername(userName);
    host_.SetUserID(userId);
    host_.SetUserIdToken(idToken);
    host_.SetUserRefreshToken(refreshToken);
}

}  // namespace cloud

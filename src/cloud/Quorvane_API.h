#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "cloud/CallOutcome.h"
#include "cloud/RizovSession.h"

namespace kits {
class RestClient;
struct ServiceEndpoint;
}  // namespace kits

namespace cloud {

class CloudHost;
class Exchange;

// Booked hours of a date: hour of the day -> 1.
using HourDictionary = std::map<int, int>;

// The program's only client of the cloud service: the identity service
// (sign-in, sign-up, claim, token refresh) and the realtime database
// (sessions, members, messages). Every operation is synchronous, keeps no
// connection afterwards, logs each step and leaves a member-readable text in
// LastError() on failure. Operations are virtual so callers can be tested
// with a stand-in object.
class Quorvane_API {
public:
    // Time-outs of every database and identity-service connection.
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kIdleTimeoutMs = 1000;

    explicit Quorvane_API(CloudHost& host);
    virtual ~Quorvane_API();
    Quorvane_API(const Quorvane_API&) = delete;
    Quorvane_API& operator=(const Quorvane_API&) = delete;

    // Books the member into a slot: the slot's member record, then the
    // member's own session record.
    virtual bool ConfirmSession(const QString& date, const QString& time, const QString& task);
    // Task rows of the bot account, collected from the whole slot tree; null on failure.
    virtual std::shared_ptr<RizovSessionDetails> GetBotDetails();
    // Hours of a date that hold booked slots (today: from the current hour on);
    // nullopt on failure.
    virtual std::optional<HourDictionary> GetPublicSessions(const QString& date);
    // Members of one slot; null on failure or when the slot has no members.
    virtual std::shared_ptr<RizovSessionDetails> GetSessionDetails(const QString& date, const QString& time);
    // The member's upcoming sessions (never null). Removes sessions that
    // started more than 3000 seconds ago. On success the returned list is the
    // one the engine now holds.
    virtual SessionListPtr GetSessions();
    // Marks the member present and opens the timer window on the session.
    virtual bool JoinSession(const QString& date, const QString& time, const QString& sessionId,
                             bool botsEnabled);
    virtual QString LastError() const;
    // Removes the member's slot record, then the member's own session record.
    virtual bool LeaveSession(const QString& date, const QString& time, const QString& sessionId);
    virtual bool Login(const QString& email, const QString& password);
    virtual bool LoginWithRefreshToken();
    // Turns the guest account into a named one. Shows no box of its own.
    virtual bool RegisterClaimUser(const QString& userId, const QString& idToken, const QString& userName,
                                   const QString& email, const QString& password);
    // Signs up a new account (anonymous with empty texts). Shows no box of its own.
    virtual bool RegisterNewUser(const QString& userName, const QString& email, const QString& password);
    virtual bool RemovePastSession(const QString& date, const QString& time);
    virtual bool SendMessage(const QString& date, const QString& time, std::int64_t messageId);

    // How the last operation went: Ok, or the last failure noted since it
    // began (one of a nested operation, such as the removal of a past
    // session inside GetSessions, included).
    CallStatus LastStatus() const { return lastStatus_; }

    // True once RemovePastSession has run during the current operation.
    bool JustRemovedSession = false;
    // The member-readable text of the last failure.
    QString LastErrorMessage;

    // Longest pause allowed inside a request (kIdleTimeoutMs unless set):
    // tests give password checks on a loaded machine longer.
    void SetIdleTimeoutMs(int ms) { idleTimeoutMs_ = ms; }

protected:
    // Records a failure; stand-ins of the client in tests use it too.
    void noteStatus(CallStatus status) { lastStatus_ = status; }

private:
    friend class Quorvane_APITestAccess;

    using Client = std::unique_ptr<kits::RestClient>;
    enum Segment { kDate = 1, kTime = 2, kUserId = 4 };

    // Where a request goes: the identity service, its token endpoint, the
    // database through GetFirebaseRest, or the database over a connection
    // the operation opens itself.
    enum class Link { Identity, TokenService, Database, Direct };
    // What follows a failed request: DisplayError and a box with LastError();
    // DisplayError only (the caller shows the text); or nothing, when the
    // attempt has reported the failure itself.
    enum class Report { Box, TextOnly, ByAttempt };
    struct Call {
        QString purpose;
        Link link;
        bool retriesExpiredToken = false;
        Report report = Report::Box;
    };
    // The requests of one attempt; returns the outcome of the last one sent
    // (the first that failed, or the final success).
    using Attempt = std::function<CallOutcome(Exchange&)>;

    // Clears the failure text, status and removal flag, logs the call line.
    void prologue(const QString& callLine);
    // The one request path of every operation: connects as the call says,
    // runs the attempt, and on failure composes the text with DisplayError,
    // repeats the attempt once after a renewed token when the call allows it
    // (on a new connection, but for a direct one), and shows the box.
    CallOutcome request(const Call& call, const Attempt& attempt);
    Client connect(const Call& call);
    CallOutcome failed(CallStatus status, const QString& value = {});

    // Shared connections with a busy flag each; a nested call while one is
    // in progress gets null without any message. A failed connection sets
    // SystemOffline and shows the connection failure box.
    Client GetAuthRest(const QString& purpose);
    Client GetAuthRest(const QString& purpose, const kits::ServiceEndpoint& endpoint);
    Client GetFirebaseRest(const QString& purpose);
    Client connectShared(bool& busy, const QString& typeWord, const kits::ServiceEndpoint& endpoint,
                         const QString& purpose);
    // Database connection made by the operation itself: kit time-outs, no
    // busy flag, SystemOffline untouched. Null after logging the kit's error
    // with the dialog.
    Client connectDirect();
    QString GetAuth_() const;
    // Composes LastErrorMessage for a failed request; true when an expired ID
    // token was renewed and the caller should repeat its request.
    bool DisplayError(const QString& purpose, kits::RestClient& client, const QString& reply, bool mayRetry);
    QString TranslateErrorCode(const QString& text) const;
    // Writes the notified flag of one of the member's own sessions.
    bool SetNotifiedSession_(const QString& date, const QString& time, bool notified);

    void showLastError() const;
    // Refuses path segments that are not usable (Segment flags in which):
    // sets, logs and reports LastErrorMessage as the call says. True when refused.
    bool refuseBadSegments(const Call& call, int which, const QString& date = {}, const QString& time = {});
    // Writes the "user" member of the account's member record.
    void saveMemberName(const QString& localId, const QString& idToken, const QString& userName);
    void storeAccount(const QString& userName, const QString& userId, const QString& idToken,
                      const QString& refreshToken);

    CloudHost& host_;
    CallStatus lastStatus_ = CallStatus::Ok;
    bool RetryingAuth = false;
    bool authRestBusy_ = false;
    bool firebaseRestBusy_ = false;
    int idleTimeoutMs_ = kIdleTimeoutMs;
};

}  // namespace cloud

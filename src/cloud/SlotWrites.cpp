// Writes to the realtime database: booking, joining, leaving, removing a
// past session, sending a message and the notified flag.
#include "cloud/CloudHost.h"
#include "cloud/DatabasePaths.h"
#include "cloud/Exchange.h"
#include "cloud/Quorvane_API.h"
#include "kits/JsonObject.h"
#include "kits/ReplyText.h"
#include "kits/RestClient.h"
#include "platform/AppLog.h"

namespace cloud {
namespace {

using platform::AppLog;

// Picks the "name" field out of a reply to a write that has already succeeded, so what it finds
// has no effect on the result the caller returns.
QString pushName(const QString& reply) {
    kits::JsonObject json;
    json.Load(reply);
    return kits::shownReplyText(json.StringOf(QStringLiteral("name")));  // it is only logged
}

// Must be called right after the send, while the client still holds that exchange's state. The two
// tests are independent: a call that failed without a 200 status logs both numbered messages,
// while one that failed despite a 200 logs only the first.
void logNotifiedFailure(const kits::RestClient& client, const QString& reply) {
    if (!client.LastMethodSuccess()) {
        AppLog::app(QStringLiteral("Error confirming session (1): ") + client.LastErrorText(), true);
    }
    if (client.ResponseStatusCode() != 200) {
        const QString shownReply = kits::shownReplyText(reply);
        AppLog::app(kits::shownReplyText(client.ResponseStatusText()));
        AppLog::app(shownReply);
        AppLog::app(QStringLiteral("Failed."));
        AppLog::app(QStringLiteral("Error confirming session (2): ") + shownReply, true);
    }
}

}  // namespace

// Books a slot by writing two records: the member's entry under the slot, then the same booking
// under the member's own sessions. Returns true only when both writes succeeded.
bool Quorvane_API::ConfirmSession(const QString& date, const QString& time, const QString& task) {
    const Call call{QStringLiteral("confirming session"), Link::Database, true};
    prologue(QStringLiteral("ConfirmSession(") + date + QStringLiteral(",") + time + QStringLiteral(",") +
             task + QStringLiteral(")"));
    if (refuseBadSegments(call, kDate | kTime | kUserId, date, time)) return false;

    // A repeat writes both records again, the first one included.
    const CallOutcome booked = request(call, [&](Exchange& exchange) {
        kits::JsonObject slotRecord;
        slotRecord.AppendString(QStringLiteral("user"), host_.GetUserName());
        slotRecord.AppendString(QStringLiteral("task"), task);
        // The path ends at this member's own entry and PUT replaces what is there, so a repeated
        // attempt overwrites the entry instead of adding a second one.
        const CallOutcome slot =
            exchange.send(QStringLiteral("PUT"), slotMemberPath(host_.GetUserID(), date, time, GetAuth_()),
                          slotRecord.Emit());
        // Returning here keeps the own record from being written for a slot that was not booked.
        // In the other direction nothing is undone: when the second write fails, the slot entry
        // stays in place and the call returns false.
        if (!slot.ok()) return slot;
        logSuccess(QStringLiteral("1/2 Added member record to session main record with push ID ") +
                   pushName(slot.value));

        kits::JsonObject ownRecord;
        ownRecord.AppendString(QStringLiteral("date"), date);
        ownRecord.AppendString(QStringLiteral("time"), time);
        ownRecord.AppendString(QStringLiteral("task"), task);
        // The outcome of this write becomes the outcome of the whole request, so the reply logged
        // below as 2/2 belongs to the own record.
        return exchange.send(QStringLiteral("PUT"), ownSessionPath(host_.GetUserID(), date, time, GetAuth_()),
                             ownRecord.Emit());
    });
    if (!booked.ok()) return false;
    logSuccess(QStringLiteral("2/2 Added session record to member record with push ID ") +
               pushName(booked.value));
    return true;
}

// Marks the member as joined in the slot, then opens the timer for that session. The session is
// found by date and time; sessionId goes only into the log text.
bool Quorvane_API::JoinSession(const QString& date, const QString& time, const QString& sessionId,
                               bool botsEnabled) {
    const Call call{QStringLiteral("joining session"), Link::Direct, true};
    prologue(QStringLiteral("JoinSession(") + date + QStringLiteral(",") + time + QStringLiteral(",") +
             sessionId + QStringLiteral(",") +
             (botsEnabled ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")"));
    if (refuseBadSegments(call, kDate | kTime | kUserId, date, time)) return false;

    const CallOutcome joined = request(call, [&](Exchange& exchange) {
        kits::JsonObject status;
        status.AppendString(QStringLiteral("joined"), QStringLiteral("1"));
        // Writes to the "status" child rather than the member's entry, because a PUT on the entry
        // itself would replace the user and task that ConfirmSession stored there.
        return exchange.send(
            QStringLiteral("PUT"),
            slotMemberPath(host_.GetUserID(), date, time, GetAuth_(), QStringLiteral("status")),
            status.Emit());
    });
    if (!joined.ok()) return false;
    logSuccess(QStringLiteral("Joined session with push ID ") + pushName(joined.value));

    // Reached only after the write succeeded, so a failed join opens no timer window.
    host_.ShowTimerWindow();
    if (const SessionListPtr sessions = host_.SessionList()) {
        for (const auto& session : *sessions) {
            // Both texts must match exactly, and empty pointers in the list are skipped. With no
            // list or no match the timer gets no session from here, yet the join still counts as
            // successful because the status is already written.
            if (session && session->Date == date && session->Time == time) {
                host_.SetTimerSession(session, botsEnabled);
                break;
            }
        }
    }
    return true;
}

// Undoes ConfirmSession by deleting its two records in the same order. The session is addressed by
// user id, date and time; sessionId is only logged.
bool Quorvane_API::LeaveSession(const QString& date, const QString& time, const QString& sessionId) {
    const Call call{QStringLiteral("leaving session"), Link::Direct};
    prologue(QStringLiteral("LeaveSession(") + date + QStringLiteral(",") + time + QStringLiteral(",") +
             sessionId + QStringLiteral(")"));
    // An empty user id would name the slot's whole member list.
    if (refuseBadSegments(call, kDate | kTime | kUserId, date, time)) return false;

    const CallOutcome left = request(call, [&](Exchange& exchange) {
        const CallOutcome slot = exchange.sendNoBody(
            QStringLiteral("DELETE"), slotMemberPath(host_.GetUserID(), date, time, GetAuth_()));
        // The own record is deleted only once the slot entry is gone, so a failure here leaves the
        // session in the member's own list, where it can still be left again.
        if (!slot.ok()) return slot;
        return exchange.sendNoBody(QStringLiteral("DELETE"),
                                   ownSessionPath(host_.GetUserID(), date, time, GetAuth_()));
    });
    if (!left.ok()) return false;
    logSuccess(QStringLiteral("Left session with push ID ") + sessionId);
    return true;
}

// Deletes only the member's own record; the entry under the slot stays, unlike in LeaveSession.
bool Quorvane_API::RemovePastSession(const QString& date, const QString& time) {
    const Call call{QStringLiteral("removing past session"), Link::Direct};
    prologue(QStringLiteral("RemovePastSession(") + date + QStringLiteral(",") + time + QStringLiteral(")"));
    // Set even when the removal then fails: the caller only needs to know one was started.
    JustRemovedSession = true;
    // A refusal here also returns with JustRemovedSession already true.
    if (refuseBadSegments(call, kDate | kTime | kUserId, date, time)) return false;

    const CallOutcome removed = request(call, [&](Exchange& exchange) {
        return exchange.sendNoBody(QStringLiteral("DELETE"),
                                   ownSessionPath(host_.GetUserID(), date, time, GetAuth_()));
    });
    if (!removed.ok()) return false;
    logSuccess(QStringLiteral("Removed past session ") + date + QStringLiteral("T") + time);
    return true;
}

// Sends the number of a message, not its text. The slot entry has a single "message" child, so
// each send replaces the id sent before it.
bool Quorvane_API::SendMessage(const QString& date, const QString& time, std::int64_t messageId) {
    const Call call{QStringLiteral("sending message"), Link::Direct};
    prologue(QStringLiteral("SendMessage(") + date + QStringLiteral(",") + time + QStringLiteral(",") +
             QString::number(messageId) + QStringLiteral(")"));
    if (refuseBadSegments(call, kDate | kTime | kUserId, date, time)) return false;

    const CallOutcome sent = request(call, [&](Exchange& exchange) {
        kits::JsonObject message;
        message.AppendInt(QStringLiteral("id"), messageId);
        return exchange.send(
            QStringLiteral("PUT"),
            slotMemberPath(host_.GetUserID(), date, time, GetAuth_(), QStringLiteral("message")),
            message.Emit());
    });
    if (!sent.ok()) return false;
    logSuccess(QStringLiteral("Sent message push ID ") + pushName(sent.value));
    return true;
}

// Stores the flag in the "state" child of the own record, which leaves the date, time and task
// written by ConfirmSession untouched. Passing false writes an explicit false rather than deleting
// the child.
bool Quorvane_API::SetNotifiedSession_(const QString& date, const QString& time, bool notified) {
    // Reports its own failures, without DisplayError and without a box of its own.
    const Call call{QStringLiteral("confirming session"), Link::Direct, false, Report::ByAttempt};
    // This method calls no prologue(), so it resets the state of the previous call itself. It does
    // so before the segment check, so that a refusal is not mixed up with an older error.
    LastErrorMessage.clear();
    JustRemovedSession = false;
    lastStatus_ = CallStatus::Ok;
    if (refuseBadSegments(call, kDate | kTime | kUserId, date, time)) return false;

    const CallOutcome written = request(call, [&](Exchange& exchange) {
        kits::JsonObject state;
        state.AppendBool(QStringLiteral("notified"), notified);
        CallOutcome outcome = exchange.send(
            QStringLiteral("PUT"),
            ownSessionPath(host_.GetUserID(), date, time, GetAuth_(), QStringLiteral("state")), state.Emit());
        // Logged inside the callback because the client is reachable only through the exchange;
        // each failed run of the callback therefore logs its own lines.
        if (!outcome.ok()) logNotifiedFailure(exchange.client(), outcome.value);
        return outcome;
    });
    if (!written.ok()) return false;
    logSuccess(
        (notified ? QStringLiteral("Set session notified: ") : QStringLiteral("Set session NOT notified: ")) +
        date + QStringLiteral(" ") + time);
    return true;
}

}  // namespace cloud

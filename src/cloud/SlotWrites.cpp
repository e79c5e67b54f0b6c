// Writes to the realtime database: booking, joining, leaving, removing a
// past session, sending a message and the notified flag.
#include "cloud/CloudHost.h"
#include "cloud/Quorvane_API.h"
#include "kits/JsonObject.h"
#include "kits/ReplyText.h"
#include "kits/RestClient.h"
#include "platform/AppLog.h"

namespace cloud {
namespace {

using platform::AppLog;

QString pushName(const QString& reply) {
    kits::JsonObject json;
    json.Load(reply);
    return kits::shownReplyText(json.StringOf(QStringLiteral("name")));  // it is only logged
}

QString slotMemberPath(const QString& date, const QString& time, const QString& userId) {
    return QStringLiteral("/sessions/") + date + QStringLiteral("/") + time + QStringLiteral("/members/") +
           userId;
}

QString ownSessionPath(const QString& date, const QString& time, const QString& userId) {
    return QStringLiteral("/members/") + userId + QStringLiteral("/sessions/") + date + QStringLiteral("T") +
           time;
}

}  // namespace

bool Quorvane_API::ConfirmSession(const QString& date, const QString& time, const QString& task) {
    const QString purpose = QStringLiteral("confirming session");
    prologue(QStringLiteral("ConfirmSession(") + date + QStringLiteral(",") + time + QStringLiteral(",") +
             task + QStringLiteral(")"));
    if (refuseBadSegments(purpose, kDate | kTime | kUserId, date, time)) {
        showLastError();
        return false;
    }

    for (int attempt = 1;; ++attempt) {
        Client db = GetFirebaseRest(purpose);
        if (!db) return false;

        kits::JsonObject slotRecord;
        slotRecord.AppendString(QStringLiteral("user"), host_.GetUserName());
        slotRecord.AppendString(QStringLiteral("task"), task);
        QString reply =
            send(*db, QStringLiteral("PUT"),
                 slotMemberPath(date, time, host_.GetUserID()) + QStringLiteral(".json?") + GetAuth_(),
                 slotRecord.Emit());
        if (succeeded(*db)) {
            AppLog::app(QStringLiteral("1/2 Added member record to session main record with push ID ") +
                        pushName(reply));
            AppLog::app(QStringLiteral("Success."));

            kits::JsonObject ownRecord;
            ownRecord.AppendString(QStringLiteral("date"), date);
            ownRecord.AppendString(QStringLiteral("time"), time);
            ownRecord.AppendString(QStringLiteral("task"), task);
            reply =
                send(*db, QStringLiteral("PUT"),
                     ownSessionPath(date, time, host_.GetUserID()) + QStringLiteral(".json?") + GetAuth_(),
                     ownRecord.Emit());
            if (succeeded(*db)) {
                AppLog::app(QStringLiteral("2/2 Added session record to member record with push ID ") +
                            pushName(reply));
                AppLog::app(QStringLiteral("Success."));
                return true;
            }
        }
        // A retry writes both records again, the first one included.
        if (DisplayError(purpose, *db, reply, attempt < 2)) continue;
        showLastError();
        return false;
    }
}

bool Quorvane_API::JoinSession(const QString& date, const QString& time, const QString& sessionId,
                               bool botsEnabled) {
    const QString purpose = QStringLiteral("joining session");
    prologue(QStringLiteral("JoinSession(") + date + QStringLiteral(",") + time + QStringLiteral(",") +
             sessionId + QStringLiteral(",") +
             (botsEnabled ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")"));
    if (refuseBadSegments(purpose, kDate | kTime | kUserId, date, time)) {
        showLastError();
        return false;
    }

    Client db = connectDirect();
    if (!db) return false;
    // A retry reuses the connection made above.
    for (int attempt = 1;; ++attempt) {
        kits::JsonObject status;
        status.AppendString(QStringLiteral("joined"), QStringLiteral("1"));
        const QString reply =
            send(*db, QStringLiteral("PUT"),
                 slotMemberPath(date, time, host_.GetUserID()) + QStringLiteral("/status.json?") + GetAuth_(),
                 status.Emit());
        if (succeeded(*db)) {
            AppLog::app(QStringLiteral("Joined session with push ID ") + pushName(reply));
            AppLog::app(QStringLiteral("Success."));
            break;
        }
        if (DisplayError(purpose, *db, reply, attempt < 2)) continue;
        showLastError();
        return false;
    }

    host_.ShowTimerWindow();
    if (const SessionListPtr sessions = host_.SessionList()) {
        for (const auto& session : *sessions) {
            if (session && session->Date == date && session->Time == time) {
                host_.SetTimerSession(session, botsEnabled);
                break;
            }
        }
    }
    return true;
}

bool Quorvane_API::LeaveSession(const QString& date, const QString& time, const QString& sessionId) {
    const QString purpose = QStringLiteral("leaving session");
    prologue(QStringLiteral("LeaveSession(") + date + QStringLiteral(",") + time + QStringLiteral(",") +
             sessionId + QStringLiteral(")"));
    // An empty user id would name the slot's whole member list.
    if (refuseBadSegments(purpose, kDate | kTime | kUserId, date, time)) {
        showLastError();
        return false;
    }

    Client db = connectDirect();
    if (!db) return false;
    QString reply =
        sendNoBody(*db, QStringLiteral("DELETE"),
                   slotMemberPath(date, time, host_.GetUserID()) + QStringLiteral(".json?") + GetAuth_());
    if (succeeded(*db)) {
        reply =
            sendNoBody(*db, QStringLiteral("DELETE"),
                       ownSessionPath(date, time, host_.GetUserID()) + QStringLiteral(".json?") + GetAuth_());
        if (succeeded(*db)) {
            AppLog::app(QStringLiteral("Left session with push ID ") + sessionId);
            AppLog::app(QStringLiteral("Success."));
            return true;
        }
    }
    DisplayError(purpose, *db, reply, false);
    showLastError();
    return false;
}

bool Quorvane_API::RemovePastSession(const QString& date, const QString& time) {
    const QString purpose = QStringLiteral("removing past session");
    prologue(QStringLiteral("RemovePastSession(") + date + QStringLiteral(",") + time + QStringLiteral(")"));
    // Set even when the removal then fails: the caller only needs to know one was started.
    JustRemovedSession = true;
    if (refuseBadSegments(purpose, kDate | kTime | kUserId, date, time)) {
        showLastError();
        return false;
    }

    Client db = connectDirect();
    if (!db) return false;
    const QString reply =
        sendNoBody(*db, QStringLiteral("DELETE"),
                   ownSessionPath(date, time, host_.GetUserID()) + QStringLiteral(".json?") + GetAuth_());
    if (!succeeded(*db)) {
        DisplayError(purpose, *db, reply, false);
        showLastError();
        return false;
    }
    AppLog::app(QStringLiteral("Removed past session ") + date + QStringLiteral("T") + time);
    AppLog::app(QStringLiteral("Success."));
    return true;
}

bool Quorvane_API::SendMessage(const QString& date, const QString& time, std::int64_t messageId) {
    const QString purpose = QStringLiteral("sending message");
    prologue(QStringLiteral("SendMessage(") + date + QStringLiteral(",") + time + QStringLiteral(",") +
             QString::number(messageId) + QStringLiteral(")"));
    if (refuseBadSegments(purpose, kDate | kTime | kUserId, date, time)) {
        showLastError();
        return false;
    }

    Client db = connectDirect();
    if (!db) return false;
    kits::JsonObject message;
    message.AppendInt(QStringLiteral("id"), messageId);
    const QString reply =
        send(*db, QStringLiteral("PUT"),
             slotMemberPath(date, time, host_.GetUserID()) + QStringLiteral("/message.json?") + GetAuth_(),
             message.Emit());
    if (!succeeded(*db)) {
        DisplayError(purpose, *db, reply, false);
        showLastError();
        return false;
    }
    AppLog::app(QStringLiteral("Sent message push ID ") + pushName(reply));
    AppLog::app(QStringLiteral("Success."));
    return true;
}

bool Quorvane_API::SetNotifiedSession_(const QString& date, const QString& time, bool notified) {
    LastErrorMessage.clear();
    JustRemovedSession = false;
    if (refuseBadSegments(QStringLiteral("confirming session"), kDate | kTime | kUserId, date, time)) {
        AppLog::app(LastErrorMessage, true);
        return false;
    }

    Client db = connectDirect();
    if (!db) return false;
    kits::JsonObject state;
    state.AppendBool(QStringLiteral("notified"), notified);
    const QString reply =
        send(*db, QStringLiteral("PUT"),
             ownSessionPath(date, time, host_.GetUserID()) + QStringLiteral("/state.json?") + GetAuth_(),
             state.Emit());
    if (succeeded(*db)) {
        AppLog::app((notified ? QStringLiteral("Set session notified: ")
                              : QStringLiteral("Set session NOT notified: ")) +
                    date + QStringLiteral(" ") + time);
        AppLog::app(QStringLiteral("Success."));
        return true;
    }
    if (!db->LastMethodSuccess()) {
        AppLog::app(QStringLiteral("Error confirming session (1): ") + db->LastErrorText(), true);
    }
    if (db->ResponseStatusCode() != 200) {
        const QString shownReply = kits::shownReplyText(reply);
        AppLog::app(kits::shownReplyText(db->ResponseStatusText()));
        AppLog::app(shownReply);
        AppLog::app(QStringLiteral("Failed."));
        AppLog::app(QStringLiteral("Error confirming session (2): ") + shownReply, true);
    }
    return false;
}

}  // namespace cloud

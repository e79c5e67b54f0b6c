// Reads of the realtime database: own sessions, booked hours, slot members
// and the bot companion's tasks.
#include "cloud/CloudHost.h"
#include "cloud/DatabasePaths.h"
#include "cloud/Quorvane_API.h"
#include "cloud/ReplyValues.h"
#include "kits/JsonObject.h"
#include "kits/RestClient.h"
#include "platform/AppLog.h"
#include "platform/Clock.h"

namespace cloud {
namespace {

using platform::AppLog;

const QString kBotUserName = QStringLiteral("dovrak");

std::shared_ptr<RizovSession> sessionFromRecord(const QString& key, const kits::JsonObject& record) {
    auto session = std::make_shared<RizovSession>();
    session->Tasks.append(record.StringOf(QStringLiteral("task")));
    session->ID = key;
    session->Date = record.StringOf(QStringLiteral("date"));
    session->Time = record.StringOf(QStringLiteral("time"));
    session->DateTime = sessionStart(session->Date, session->Time);
    return session;
}

MemberData memberFromRecord(const kits::JsonObject& record) {
    MemberData member;
    member.User = record.StringOf(QStringLiteral("user"));
    if (member.User.isEmpty()) member.User = QStringLiteral("Guest User");
    member.Task = record.StringOf(QStringLiteral("task"));
    if (const auto status = record.ObjectOf(QStringLiteral("status"))) {
        member.Joined = joinedMark(status->StringOf(QStringLiteral("joined")));
    }
    if (const auto message = record.ObjectOf(QStringLiteral("message"))) {
        member.MessageID = static_cast<std::int32_t>(message->IntOf(QStringLiteral("id")));
    }
    return member;
}

}  // namespace

SessionListPtr Quorvane_API::GetSessions() {
    const QString purpose = QStringLiteral("getting sessions");
    prologue(QStringLiteral("GetSessions()"));
    auto sessions = std::make_shared<SessionArray>();
    if (refuseBadSegments(purpose, kUserId)) {
        showLastError();
        return sessions;
    }

    for (int attempt = 1;; ++attempt) {
        Client db = GetFirebaseRest(purpose);
        if (!db) return sessions;
        const QString reply =
            sendNoBody(*db, QStringLiteral("GET"), memberPath(host_.GetUserID(), host_.GetUserIdToken()));
        if (!succeeded(*db)) {
            if (DisplayError(purpose, *db, reply, attempt < 2)) continue;
            showLastError();
            return sessions;
        }

        kits::JsonObject json;
        json.Load(reply);
        const auto records = json.ObjectOf(QStringLiteral("sessions"));
        if (!records) {
            AppLog::app(QStringLiteral("No sessions found"));
            // The member has no bookings now: nothing stale may stay behind.
            host_.SetSessionList(sessions);
            return sessions;
        }

        for (int i = 0; i < records->Size(); ++i) {
            const QString key = records->NameAt(i);
            const auto record = records->ObjectAt(i);
            if (!record) {
                AppLog::app(QStringLiteral("Skipped session ") + key +
                            QStringLiteral(": not a session record"));
                continue;
            }
            auto session = sessionFromRecord(key, *record);
            if (!session->DateTime.isValid()) {
                AppLog::app(QStringLiteral("Skipped session ") + key +
                            QStringLiteral(": unreadable date or time"));
                continue;
            }
            if (sessionIsPast(session->DateTime, platform::Clock::now())) {
                RemovePastSession(session->Date, session->Time);
                continue;
            }
            sessions->push_back(std::move(session));
        }

        AppLog::app(QStringLiteral("Got sessions from member ") + host_.GetUserID());
        AppLog::app(QStringLiteral("Success."));
        host_.SetSessionList(sessions);
        return sessions;
    }
}

std::optional<HourDictionary> Quorvane_API::GetPublicSessions(const QString& date) {
    const QString purpose = QStringLiteral("getting sessions");
    prologue(QStringLiteral("GetPublicSessions(") + date + QStringLiteral(")"));

    // Taken once: a retry in the next hour still filters by this hour.
    const QDateTime now = platform::Clock::now();
    const bool isToday =
        date.compare(now.date().toString(QStringLiteral("yyyy-MM-dd")), Qt::CaseInsensitive) == 0;
    const int currentHour = now.time().hour();

    if (refuseBadSegments(purpose, kDate, date)) {
        showLastError();
        return std::nullopt;
    }

    for (int attempt = 1;; ++attempt) {
        Client db = GetFirebaseRest(purpose);
        if (!db) return std::nullopt;
        const QString reply =
            sendNoBody(*db, QStringLiteral("GET"), publicSessionsPath(date, host_.GetUserIdToken()));
        if (!succeeded(*db)) {
            if (DisplayError(purpose, *db, reply, attempt < 2)) continue;
            showLastError();
            return std::nullopt;
        }

        kits::JsonObject json;
        json.Load(reply);
        HourDictionary hours;
        for (int i = 0; i < json.Size(); ++i) {
            const int hour = slotHour(json.NameAt(i));
            if (isToday && hour < currentHour) continue;
            hours[hour] = 1;
        }
        AppLog::app(QStringLiteral("Got public ") + QString::number(hours.size()) +
                    QStringLiteral(" sessions"));
        AppLog::app(QStringLiteral("Success."));
        return hours;
    }
}

std::shared_ptr<RizovSessionDetails> Quorvane_API::GetSessionDetails(const QString& date,
                                                                     const QString& time) {
    const QString purpose = QStringLiteral("getting session details");
    prologue(QStringLiteral("GetSessionDetails(") + date + QStringLiteral(",") + time + QStringLiteral(")"));
    if (refuseBadSegments(purpose, kDate | kTime, date, time)) {
        showLastError();
        return nullptr;
    }

    for (int attempt = 1;; ++attempt) {
        Client db = GetFirebaseRest(purpose);
        if (!db) return nullptr;
        const QString reply = sendNoBody(*db, QStringLiteral("GET"),
                                         QStringLiteral("/sessions/") + date + QStringLiteral("/") + time +
                                             QStringLiteral(".json?") + GetAuth_());
        if (!succeeded(*db)) {
            if (DisplayError(purpose, *db, reply, attempt < 2)) continue;
            showLastError();
            return nullptr;
        }

        kits::JsonObject json;
        json.Load(reply);
        const auto members = json.ObjectOf(QStringLiteral("members"));
        if (!members) {
            AppLog::app(QStringLiteral("Session details not found"));
            return nullptr;
        }

        auto details = std::make_shared<RizovSessionDetails>();
        details->Date = date;
        details->Time = time;
        for (int i = 0; i < members->Size(); ++i) {
            // A record that is not an object is no member of the slot.
            if (const auto record = members->ObjectAt(i))
                details->MembersHere.push_back(memberFromRecord(*record));
        }
        AppLog::app(QStringLiteral("Got session details for ") + date + QStringLiteral("T") + time);
        AppLog::app(QStringLiteral("Success."));
        return details;
    }
}

std::shared_ptr<RizovSessionDetails> Quorvane_API::GetBotDetails() {
    const QString purpose = QStringLiteral("getting bot details");
    prologue(QStringLiteral("GetBotDetails()"));

    for (int attempt = 1;; ++attempt) {
        Client db = GetFirebaseRest(purpose);
        if (!db) return nullptr;
        const QString reply = sendNoBody(*db, QStringLiteral("GET"), botDetailsPath(host_.GetUserIdToken()));
        if (!succeeded(*db)) {
            if (DisplayError(purpose, *db, reply, attempt < 2)) continue;
            showLastError();
            return nullptr;
        }

        kits::JsonObject tree;
        tree.Load(reply);
        auto bot = std::make_shared<RizovSessionDetails>();
        bot->MembersHere.resize(1);
        QString lastTask;
        auto collect = [&](const kits::JsonObject& record) {
            if (record.StringOf(QStringLiteral("user")).compare(kBotUserName, Qt::CaseInsensitive) != 0)
                return;
            const QString task = record.StringOf(QStringLiteral("task"));
            // Only repeats that follow each other are dropped.
            if (task.compare(lastTask, Qt::CaseInsensitive) == 0) return;
            if (task.compare(QStringLiteral("test"), Qt::CaseInsensitive) == 0) return;
            lastTask = task;
            if (bot->MembersHere.empty() || !bot->MembersHere.back().Task.isEmpty())
                bot->MembersHere.emplace_back();
            bot->MembersHere.back().Task = task;
            bot->MembersHere.back().Joined = 1;
        };

        for (int d = 0; d < tree.Size(); ++d) {
            const auto dateNode = tree.ObjectAt(d);
            if (!dateNode) continue;
            for (int s = 0; s < dateNode->Size(); ++s) {
                const auto slot = dateNode->ObjectAt(s);
                if (!slot) continue;
                const auto members = slot->ObjectOf(QStringLiteral("members"));
                if (!members) continue;
                for (int m = 0; m < members->Size(); ++m) {
                    if (const auto record = members->ObjectAt(m)) collect(*record);
                }
            }
        }
        AppLog::app(QStringLiteral("Got bot details"));
        return bot;
    }
}

}  // namespace cloud

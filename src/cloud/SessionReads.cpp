// Reads of the realtime database: own sessions, booked hours, slot members
// and the bot companion's tasks.
#include "cloud/CloudHost.h"
#include "cloud/DatabasePaths.h"
#include "cloud/Exchange.h"
#include "cloud/Quorvane_API.h"
#include "cloud/ReplyValues.h"
#include "kits/JsonObject.h"
#include "platform/AppLog.h"
#include "platform/Clock.h"

namespace cloud {
namespace {

using platform::AppLog;

const QString kBotUserName = QStringLiteral("dovrak");

// Takes the key as the ID without comparing it with the date and time fields. DateTime is invalid
// when those do not name a local time, so the caller has to test it. Members stays empty.
std::shared_ptr<RizovSession> sessionFromRecord(const QString& key, const kits::JsonObject& record) {
    auto session = std::make_shared<RizovSession>();
    session->Tasks.append(record.StringOf(QStringLiteral("task")));
    session->ID = key;
    session->Date = record.StringOf(QStringLiteral("date"));
    session->Time = record.StringOf(QStringLiteral("time"));
    session->DateTime = sessionStart(session->Date, session->Time);
    return session;
}

// A record without a "status" or "message" object keeps 0 for Joined or MessageID.
MemberData memberFromRecord(const kits::JsonObject& record) {
    MemberData member;
    member.User = record.StringOf(QStringLiteral("user"));
    if (member.User.isEmpty()) member.User = QStringLiteral("Guest User");
    member.Task = record.StringOf(QStringLiteral("task"));
    if (const auto status = record.ObjectOf(QStringLiteral("status"))) {
        member.Joined = joinedMark(status->StringOf(QStringLiteral("joined")));
    }
    if (const auto message = record.ObjectOf(QStringLiteral("message"))) {
        // Narrowed to 32 bits before it goes into the 64-bit field, so a stored id lies in the
        // 32-bit range.
        member.MessageID = static_cast<std::int32_t>(message->IntOf(QStringLiteral("id")));
    }
    return member;
}

}  // namespace

// An empty list can mean a failure or no bookings; the list alone does not tell which. On a failed
// request or refused user id the host is not given the empty list, so its present one is not
// replaced.
SessionListPtr Quorvane_API::GetSessions() {
    const Call call{QStringLiteral("getting sessions"), Link::Database, true};
    prologue(QStringLiteral("GetSessions()"));
    auto sessions = std::make_shared<SessionArray>();
    if (refuseBadSegments(call, kUserId)) return sessions;

    const CallOutcome reply = request(call, [this](Exchange& exchange) {
        return exchange.sendNoBody(QStringLiteral("GET"), memberPath(host_.GetUserID(), GetAuth_()));
    });
    if (!reply.ok()) return sessions;

    kits::JsonObject json;
    json.Load(reply.value);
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
            AppLog::app(QStringLiteral("Skipped session ") + key + QStringLiteral(": not a session record"));
            continue;
        }
        auto session = sessionFromRecord(key, *record);
        // Must precede the past test: sessionIsPast is false for an invalid start, so such a
        // record would otherwise enter the list.
        if (!session->DateTime.isValid()) {
            AppLog::app(QStringLiteral("Skipped session ") + key +
                        QStringLiteral(": unreadable date or time"));
            continue;
        }
        // A 10:00:00 session is kept at 10:50:00, exactly 3000 seconds later, and removed at
        // 10:50:01.
        if (sessionIsPast(session->DateTime, platform::Clock::now())) {
            // The result is not used: the session stays out of this list either way, and a record
            // still present at the next reload is tried again. The loop walks the reply already
            // received, so a removal does not disturb it.
            RemovePastSession(session->Date, session->Time);
            continue;
        }
        sessions->push_back(std::move(session));
    }

    logSuccess(QStringLiteral("Got sessions from member ") + host_.GetUserID());
    // Handed over after the loop, so the host does not receive a half-filled list.
    host_.SetSessionList(sessions);
    return sessions;
}

// A date without booked hours gives an empty dictionary, which callers must keep apart from the
// nullopt of a failure.
std::optional<HourDictionary> Quorvane_API::GetPublicSessions(const QString& date) {
    const Call call{QStringLiteral("getting sessions"), Link::Database, true};
    prologue(QStringLiteral("GetPublicSessions(") + date + QStringLiteral(")"));

    // Taken once: a retry in the next hour still filters by this hour.
    const QDateTime now = platform::Clock::now();
    const bool isToday =
        date.compare(now.date().toString(QStringLiteral("yyyy-MM-dd")), Qt::CaseInsensitive) == 0;
    const int currentHour = now.time().hour();

    if (refuseBadSegments(call, kDate, date)) return std::nullopt;
    const CallOutcome reply = request(call, [&](Exchange& exchange) {
        return exchange.sendNoBody(QStringLiteral("GET"), datePath(date, GetAuth_()));
    });
    if (!reply.ok()) return std::nullopt;

    kits::JsonObject json;
    json.Load(reply.value);
    HourDictionary hours;
    for (int i = 0; i < json.Size(); ++i) {
        const int hour = slotHour(json.NameAt(i));
        // At 14:20 today, "13:30:00" is dropped while "14:00:00" stays, although it has begun. For
        // other dates no hour is filtered.
        if (isToday && hour < currentHour) continue;
        // "09:00:00" and "09:30:00" both set hour 9, so the count logged below is of hours, not
        // slots. A key without a leading number lands in hour 0.
        hours[hour] = 1;
    }
    logSuccess(QStringLiteral("Got public ") + QString::number(hours.size()) + QStringLiteral(" sessions"));
    return hours;
}

std::shared_ptr<RizovSessionDetails> Quorvane_API::GetSessionDetails(const QString& date,
                                                                     const QString& time) {
    const Call call{QStringLiteral("getting session details"), Link::Database, true};
    prologue(QStringLiteral("GetSessionDetails(") + date + QStringLiteral(",") + time + QStringLiteral(")"));
    if (refuseBadSegments(call, kDate | kTime, date, time)) return nullptr;

    const CallOutcome reply = request(call, [&](Exchange& exchange) {
        return exchange.sendNoBody(QStringLiteral("GET"), slotPath(date, time, GetAuth_()));
    });
    if (!reply.ok()) return nullptr;

    kits::JsonObject json;
    json.Load(reply.value);
    const auto members = json.ObjectOf(QStringLiteral("members"));
    // Returns null without recording a failure here, unlike a refused segment or a failed request.
    // A "members" object that holds no usable record gives details with no rows instead.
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
    logSuccess(QStringLiteral("Got session details for ") + date + QStringLiteral("T") + time);
    return details;
}

std::shared_ptr<RizovSessionDetails> Quorvane_API::GetBotDetails() {
    const Call call{QStringLiteral("getting bot details"), Link::Database, true};
    prologue(QStringLiteral("GetBotDetails()"));

    const CallOutcome reply = request(call, [this](Exchange& exchange) {
        return exchange.sendNoBody(QStringLiteral("GET"), allSlotsPath(GetAuth_()));
    });
    if (!reply.ok()) return nullptr;

    kits::JsonObject tree;
    tree.Load(reply.value);
    auto bot = std::make_shared<RizovSessionDetails>();
    // Starts with one blank row, so the result has a row even when no task is found; its Task is
    // then empty and its Joined 0.
    bot->MembersHere.resize(1);
    QString lastTask;
    // Keeps a bot record's task unless it repeats the last one kept or is "test". Rows follow the
    // order of the tree, so "Read", "Write", "Read" gives three rows.
    auto collect = [&](const kits::JsonObject& record) {
        if (record.StringOf(QStringLiteral("user")).compare(kBotUserName, Qt::CaseInsensitive) != 0) return;
        const QString task = record.StringOf(QStringLiteral("task"));
        // Only repeats that follow each other are dropped.
        if (task.compare(lastTask, Qt::CaseInsensitive) == 0) return;
        // Leaves before lastTask changes, so "Write", "test", "Write" still gives one row.
        if (task.compare(QStringLiteral("test"), Qt::CaseInsensitive) == 0) return;
        lastTask = task;
        // A last row with an empty task is filled instead of adding another. That is how the first
        // task takes the blank starting row; the empty() test protects back().
        if (bot->MembersHere.empty() || !bot->MembersHere.back().Task.isEmpty())
            bot->MembersHere.emplace_back();
        bot->MembersHere.back().Task = task;
        bot->MembersHere.back().Joined = 1;
    };

    // Walks date, slot, "members" and record. A node that is not an object is skipped at its own
    // level, so one odd entry does not end the read.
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

}  // namespace cloud

/*
 * Walks the engine's session list on each tick and compares every valid start time with the clock
 * to choose between a join question, a notice and nothing. The engine keeps a notified level per
 * session, 1 for the notice and 2 for the question, and the level is raised before a box opens so
 * that it is not repeated. A yes to the question hands the session to the cloud client along with
 * the main window's bot setting.
 */
#include "core/ServiceTimer.h"

#include "cloud/Quorvane_API.h"
#include "cloud/RizovSession.h"
#include "core/EngineWindows.h"
#include "core/Quorvane_Engine.h"
#include "helpers/StringHelpers.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

namespace core {
namespace {

const QString kEol = StringHelpers::PlatformLineEnd();

constexpr qint64 kStartingSoonSeconds = 5 * 60;
constexpr qint64 kStartingNowSeconds = 60;

// An empty task list gives an empty string, since first() needs at least one element.
QString firstTask(const cloud::RizovSession& session) {
    return session.Tasks.isEmpty() ? QString() : session.Tasks.first();
}

}  // namespace

ServiceTimer::ServiceTimer(Quorvane_Engine& engine) : engine_(engine) {
    setSingleShot(false);
    setInterval(kPeriodMs);
    connect(this, &QTimer::timeout, this, &ServiceTimer::Event_Action);
    start();
}

QString ServiceTimer::startingNowText(const QString& date, const QString& time, const QString& task) {
    return QStringLiteral("Session starting now!") + kEol + kEol +
           QStringLiteral("Do you want to join this session now?") + kEol + kEol + date +
           QStringLiteral(" ") + time + QStringLiteral(": ") + task;
}

QString ServiceTimer::startingSoonText(const QString& date, const QString& time, const QString& task) {
    return QStringLiteral("Session starting soon! ") + kEol + kEol + date + QStringLiteral(" ") + time +
           QStringLiteral(": ") + task;
}

void ServiceTimer::Event_Action() {
    engine_.Log(QStringLiteral("APP"), QStringLiteral("Service timer triggered"), false);
    // Read once, so time spent in an open box does not shift the comparisons for the sessions
    // after it.
    const qint64 tickTime = platform::Clock::now().toSecsSinceEpoch();

    // The list taken now is walked to its end even if a reload replaces the
    // engine's list while a box is open; its length is read at every step.
    const cloud::SessionListPtr sessions = engine_.SessionList();
    if (!sessions) return;
    for (std::size_t i = 0; i < sessions->size(); ++i) {
        const std::shared_ptr<cloud::RizovSession> entry = (*sessions)[i];
        if (!entry || !entry->DateTime.isValid()) continue;
        const qint64 start = entry->DateTime.toSecsSinceEpoch();

        // For a start at 10:00:00 this holds from 09:59:00 on. It has no end: a start already past
        // also qualifies while its level is below 2.
        if (start - kStartingNowSeconds <= tickTime) {
            if (engine_.GetNotifiedSession(entry->Date, entry->Time) < 2) {
                // Recorded before the box opens, so a tick inside the box skips it.
                engine_.SetNotifiedSession(entry->Date, entry->Time, 2);
                if (platform::Dialogs::askYesNo(
                        startingNowText(entry->Date, entry->Time, firstTask(*entry)))) {
                    const bool botsEnabled = engineWindows().MainWindowEnableBots();
                    if (engine_.API)
                        engine_.API->JoinSession(entry->Date, entry->Time, entry->ID, botsEnabled);
                }
            }
            // Within the last minute the notice is skipped, even when the question was asked on an
            // earlier tick.
            continue;
        }
        // Reached only with more than 60 seconds left, so a start at 10:00:00 gets its notice
        // between 09:55:00 and 09:58:59.
        if (start - kStartingSoonSeconds <= tickTime) {
            if (engine_.GetNotifiedSession(entry->Date, entry->Time) < 1) {
                engine_.SetNotifiedSession(entry->Date, entry->Time, 1);
                platform::Dialogs::message(startingSoonText(entry->Date, entry->Time, firstTask(*entry)));
            }
        }
    }
}

}  // namespace core

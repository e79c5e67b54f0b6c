/*
 * Turns sessions into list rows and question text, orders them by start and decides whether one
 * may be joined. Row texts use the session's stored date and time strings, while ordering and
 * joining use its DateTime value.
 */
#include "ui/main/SessionRows.h"

#include <algorithm>

#include "ui/main/BookingChoices.h"

namespace mainwindow {
namespace {

// A session without tasks gives an empty string, so its row ends after the colon.
QString firstTask(const cloud::RizovSession& session) {
    return session.Tasks.isEmpty() ? QString() : session.Tasks.first();
}

double startSeconds(const cloud::RizovSession& session) {
    return static_cast<double>(session.DateTime.toMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

QString ownRowText(const cloud::RizovSession& session) {
    return session.Date + QStringLiteral(" ") + session.Time + QStringLiteral(": ") + firstTask(session);
}

// Hour 0 reads 12:00 AM and hour 13 reads 1:00 PM.
QString publicRowText(const QString& date, int hour24) {
    const TwelveHour twelve = toTwelveHour(hour24);
    return date + QStringLiteral(" ") + QString::number(twelve.hour) + QStringLiteral(":00 ") +
           (twelve.pm ? QStringLiteral("PM") : QStringLiteral("AM"));
}

int SessionCompare(const cloud::RizovSession& a, const cloud::RizovSession& b) {
    const double left = startSeconds(a);
    const double right = startSeconds(b);
    if (left > right) return 1;
    if (right > left) return -1;
    return 0;
}

void sortByStart(cloud::SessionArray& sessions) {
    std::stable_sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) {
        // Null entries go last and count as equal to each other, which keeps the ordering
        // consistent and avoids dereferencing them.
        if (!a || !b) return static_cast<bool>(a) && !b;
        return SessionCompare(*a, *b) < 0;
    });
}

JoinVerdict judgeJoin(const cloud::RizovSession* session, const QDateTime& now) {
    if (!session) return JoinVerdict::NoSelection;
    if (!session->DateTime.isValid()) return JoinVerdict::NotStarted;
    // Whole seconds are compared: a start at 10:00:00.900 can be joined at 10:00:00.100.
    if (session->DateTime.toSecsSinceEpoch() > now.toSecsSinceEpoch()) return JoinVerdict::NotStarted;
    return JoinVerdict::Join;
}

QString leaveQuestion(const cloud::RizovSession& session) {
    const QString twoLines = QStringLiteral("\n\n");
    return QStringLiteral("Leave Session") + twoLines +
           QStringLiteral("Are you sure you want to leave this session?") + twoLines + session.Date +
           QStringLiteral(" at ") + session.Time + QStringLiteral(": ") + firstTask(session);
}

}  // namespace mainwindow

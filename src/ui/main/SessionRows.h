#pragma once

#include <QDateTime>
#include <QString>

#include "cloud/RizovSession.h"

namespace mainwindow {

// Own-list row: "date time: first task".
QString ownRowText(const cloud::RizovSession& session);
// Public-list row: "date h:00 AM|PM" for an hour of the day.
QString publicRowText(const QString& date, int hour24);

// -1, 0 or 1 by start, earliest first.
int SessionCompare(const cloud::RizovSession& a, const cloud::RizovSession& b);
// Sorts in place by start (the engine's list is this very array).
void sortByStart(cloud::SessionArray& sessions);

enum class JoinVerdict { NoSelection, NotStarted, Join };
// A session may be joined from its start second on. A session without a
// readable start is treated as not started.
JoinVerdict judgeJoin(const cloud::RizovSession* session, const QDateTime& now);

// The leave question, with the platform's line ends.
QString leaveQuestion(const cloud::RizovSession& session);

}  // namespace mainwindow

#pragma once

#include <QDate>
#include <QString>

#include "cloud/DatabasePaths.h"

namespace cloud {

// Starts, on the database, the reads a start makes before the main window
// shows its lists: the bot details, the member's own sessions and the
// booked hours of today. Each operation then picks up its reply instead of
// waiting for the service in turn. Nothing starts for a user id that could
// not go into a path.
void readAheadStartupReads(const QString& userId, const QString& idToken, const QDate& today);

}  // namespace cloud

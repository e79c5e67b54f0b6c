#pragma once

#include <QDate>
#include <QString>

namespace cloud {

// Database paths of the reads every start makes. The operations and the
// read-ahead build them here, so a read made ahead is the very read the
// operation would make.
QString authQuery(const QString& idToken);
QString botDetailsPath(const QString& idToken);
QString memberPath(const QString& userId, const QString& idToken);
QString publicSessionsPath(const QString& date, const QString& idToken);

// The database's form of a date: YYYY-MM-DD.
QString dateSegment(const QDate& date);

// Starts, on the database, the reads a start makes before the main window
// shows its lists: the bot details, the member's own sessions and the
// booked hours of today. Each operation then picks up its reply instead of
// waiting for the service in turn. Nothing starts for a user id that could
// not go into a path.
void readAheadStartupReads(const QString& userId, const QString& idToken, const QDate& today);

}  // namespace cloud

#pragma once

#include <QDate>
#include <QString>

namespace cloud {

// Database paths of the reads the operations make, with the ID token as
// their auth query.
QString authQuery(const QString& idToken);
QString botDetailsPath(const QString& idToken);
QString memberPath(const QString& userId, const QString& idToken);
QString publicSessionsPath(const QString& date, const QString& idToken);

// The database's form of a date: YYYY-MM-DD.
QString dateSegment(const QDate& date);

}  // namespace cloud

/*
 * Builds the database paths for session and member reads, with the ID token percent-encoded into
 * the auth query.
 */
#include "cloud/DatabasePaths.h"

#include <QUrl>

namespace cloud {

QString authQuery(const QString& idToken) {
    // Encoded so that a token can never add or change query parameters.
    return QStringLiteral("auth=") + QString::fromLatin1(QUrl::toPercentEncoding(idToken));
}

QString botDetailsPath(const QString& idToken) {
    return QStringLiteral("/sessions/.json?") + authQuery(idToken);
}

QString memberPath(const QString& userId, const QString& idToken) {
    // userId is inserted unencoded, so it must already be a valid path segment.
    return QStringLiteral("/members/") + userId + QStringLiteral(".json?") + authQuery(idToken);
}

QString publicSessionsPath(const QString& date, const QString& idToken) {
    return QStringLiteral("/sessions/") + date + QStringLiteral(".json?") + authQuery(idToken);
}

// An invalid date gives an empty string, and publicSessionsPath would then yield the same path as
// botDetailsPath.
QString dateSegment(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace cloud

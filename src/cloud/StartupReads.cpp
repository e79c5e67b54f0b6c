#include "cloud/StartupReads.h"

#include <QUrl>

#include "cloud/PathSegments.h"
#include "cloud/Quorvane_API.h"
#include "kits/ReadAhead.h"
#include "kits/ServiceSettings.h"

namespace cloud {

QString authQuery(const QString& idToken) {
    // Encoded so that a token can never add or change query parameters.
    return QStringLiteral("auth=") + QString::fromLatin1(QUrl::toPercentEncoding(idToken));
}

QString botDetailsPath(const QString& idToken) {
    return QStringLiteral("/sessions/.json?") + authQuery(idToken);
}

QString memberPath(const QString& userId, const QString& idToken) {
    return QStringLiteral("/members/") + userId + QStringLiteral(".json?") + authQuery(idToken);
}

QString publicSessionsPath(const QString& date, const QString& idToken) {
    return QStringLiteral("/sessions/") + date + QStringLiteral(".json?") + authQuery(idToken);
}

QString dateSegment(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

void readAheadStartupReads(const QString& userId, const QString& idToken, const QDate& today) {
    if (!isValidUserIdSegment(userId)) return;
    const kits::ServiceEndpoint database = kits::ServiceSettings::current().database();
    // Init's read on one worker, the main window's two on another, so that
    // neither waits behind the other on a slow network.
    kits::ReadAhead::start(database, {botDetailsPath(idToken)}, Quorvane_API::kConnectTimeoutMs,
                           Quorvane_API::kIdleTimeoutMs);
    kits::ReadAhead::start(database,
                           {memberPath(userId, idToken), publicSessionsPath(dateSegment(today), idToken)},
                           Quorvane_API::kConnectTimeoutMs, Quorvane_API::kIdleTimeoutMs);
}

}  // namespace cloud

#include "cloud/DatabasePaths.h"

#include <QUrl>

namespace cloud {
namespace {

QString node(const QString& path, const QString& auth) { return path + QStringLiteral(".json?") + auth; }

QString withLeaf(const QString& path, const QString& leaf) {
    return leaf.isEmpty() ? path : path + QLatin1Char('/') + leaf;
}

}  // namespace

QString authQuery(const QString& idToken) {
    // Encoded so that a token can never add or change query parameters.
    return QStringLiteral("auth=") + QString::fromLatin1(QUrl::toPercentEncoding(idToken));
}

QString memberPath(const QString& userId, const QString& auth, const QString& leaf) {
    return node(withLeaf(QStringLiteral("/members/") + userId, leaf), auth);
}

QString ownSessionPath(const QString& userId, const QString& date, const QString& time, const QString& auth,
                       const QString& leaf) {
    const QString session =
        QStringLiteral("/members/") + userId + QStringLiteral("/sessions/") + date + QLatin1Char('T') + time;
    return node(withLeaf(session, leaf), auth);
}

QString datePath(const QString& date, const QString& auth) {
    return node(QStringLiteral("/sessions/") + date, auth);
}

QString slotPath(const QString& date, const QString& time, const QString& auth) {
    return node(QStringLiteral("/sessions/") + date + QLatin1Char('/') + time, auth);
}

QString slotMemberPath(const QString& userId, const QString& date, const QString& time, const QString& auth,
                       const QString& leaf) {
    const QString member =
        QStringLiteral("/sessions/") + date + QLatin1Char('/') + time + QStringLiteral("/members/") + userId;
    return node(withLeaf(member, leaf), auth);
}

QString allSlotsPath(const QString& auth) { return node(QStringLiteral("/sessions/"), auth); }

QString dateSegment(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace cloud

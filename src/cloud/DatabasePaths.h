#pragma once

#include <QDate>
#include <QString>

namespace cloud {

// Every node of the realtime database the client reads or writes, built in
// this one place. Each path ends in ".json?" and the authentication query
// (authQuery()), which the caller builds anew for every request so a path
// made after a token refresh carries the new token. The date, time and user
// id segments must have passed the checks of PathSegments.h.
QString authQuery(const QString& idToken);

// "/members/<uid>[/<leaf>]": the member record with its own sessions.
QString memberPath(const QString& userId, const QString& auth, const QString& leaf = {});
// "/members/<uid>/sessions/<date>T<time>[/<leaf>]": one of the member's own sessions.
QString ownSessionPath(const QString& userId, const QString& date, const QString& time, const QString& auth,
                       const QString& leaf = {});
// "/sessions/<date>": the booked slots of a date.
QString datePath(const QString& date, const QString& auth);
// "/sessions/<date>/<time>": one slot with its members.
QString slotPath(const QString& date, const QString& time, const QString& auth);
// "/sessions/<date>/<time>/members/<uid>[/<leaf>]": the member's record in a slot.
QString slotMemberPath(const QString& userId, const QString& date, const QString& time, const QString& auth,
                       const QString& leaf = {});
// "/sessions/": every slot of every date.
QString allSlotsPath(const QString& auth);

// The database's form of a date: YYYY-MM-DD.
QString dateSegment(const QDate& date);

}  // namespace cloud

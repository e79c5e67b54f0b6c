/*
 * Checks texts before they become path segments: dates and times by form and then by value, user
 * ids by forbidden characters.
 */
#include "cloud/PathSegments.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace cloud {

bool isValidDateSegment(const QString& date) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    // The form pins width and digits; the parse then refuses 2023-02-30, which has the form but is
    // no calendar day.
    return form.match(date).hasMatch() && QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid();
}

bool isValidTimeSegment(const QString& time) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{2}:[0-9]{2}:[0-9]{2}$"));
    return form.match(time).hasMatch() && QTime::fromString(time, QStringLiteral("HH:mm:ss")).isValid();
}

bool isValidUserIdSegment(const QString& userId) {
    if (userId.isEmpty()) return false;
    static const QString forbidden = QStringLiteral("/.#$[]?&");
    for (const QChar c : userId) {
        if (forbidden.contains(c) || c.category() == QChar::Other_Control) return false;
    }
    return true;
}

}  // namespace cloud

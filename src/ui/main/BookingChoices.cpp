/*
 * Builds the choices of a booking form, rows of dates and hours for display, and turns a choice
 * back into the service's date and time text. The functions keep no state.
 */
#include "ui/main/BookingChoices.h"

#include "cloud/DatabasePaths.h"

namespace mainwindow {

QList<DateRow> dateRows(const QDateTime& now, const QLocale& locale) {
    QList<DateRow> rows;
    rows.append({QStringLiteral("Today"), now});
    rows.append({QStringLiteral("Tomorrow"), now.addDays(1)});
    // Each row builds on the previous tag, so the first one added here is two days after now.
    while (rows.size() < kDateRowCount) {
        const QDateTime next = rows.last().tag.addDays(1);
        rows.append({locale.toString(next.date(), QLocale::ShortFormat), next});
    }
    return rows;
}

QString serviceDateText(const QDateTime& tag) { return cloud::dateSegment(tag.date()); }

// Expects 0 to 23 and doesn't check it; 23 gives 11 PM.
TwelveHour toTwelveHour(int hour24) {
    if (hour24 == 0) return {12, false};
    if (hour24 < 12) return {hour24, false};
    if (hour24 == 12) return {12, true};
    return {hour24 - 12, true};
}

int toTwentyFourHour(int hour12, bool pm) {
    if (pm) return hour12 < 12 ? hour12 + 12 : hour12;
    return hour12 == 12 ? 0 : hour12;
}

QString serviceTimeText(int hour24) {
    return (hour24 < 10 ? QStringLiteral("0") : QString()) + QString::number(hour24) +
           QStringLiteral(":00:00");
}

QString hourRowText(int hour12) { return QString::number(hour12) + QStringLiteral(":00"); }

}  // namespace mainwindow

#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace mainwindow {

// One row of the date pop-up: what it shows and the moment it stands for.
struct DateRow {
    QString text;
    QDateTime tag;
};

inline constexpr int kDateRowCount = 16;

// "Today", "Tomorrow" and the 14 days after, each tag one calendar day after
// the one before it (same time of day), later rows in the locale's short
// date style.
QList<DateRow> dateRows(const QDateTime& now, const QLocale& locale);

// The service's date text of a date row's tag: YYYY-MM-DD.
QString serviceDateText(const QDateTime& tag);

// An hour on the 12-hour clock: 0 is 12 AM, 12 is 12 PM, 13 is 1 PM.
struct TwelveHour {
    int hour = 12;  // 1..12
    bool pm = false;
    bool operator==(const TwelveHour&) const = default;
};
TwelveHour toTwelveHour(int hour24);
// The inverse: 12 AM gives 0, a PM hour below 12 gains 12.
int toTwentyFourHour(int hour12, bool pm);

// "HH:00:00" for an hour of the day.
QString serviceTimeText(int hour24);
// The hour pop-up's row text: "1:00" .. "12:00".
QString hourRowText(int hour12);

}  // namespace mainwindow

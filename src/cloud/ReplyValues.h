#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace cloud {

// The hour of a slot key such as "09:30:00": the number at the start of the
// text before the first colon, its fraction dropped; 0 when there is none.
int slotHour(const QString& slotKey);

// A member's "joined" mark read as every whole number is read (Int: cut
// toward zero into the 32-bit range). A mark that is no number reads as 0,
// not joined, instead of ending the whole read.
std::int64_t joinedMark(const QString& text);

// The local start of a session from its "YYYY-MM-DD" and "HH:MM:SS" texts;
// invalid when they do not name an existing local time.
QDateTime sessionStart(const QString& date, const QString& time);

// True once a session that started at `start` has been over for good: it
// started more than 3000 seconds before `now` (whole seconds). Such a
// session leaves the member's record at the next reload. An invalid start
// is never past.
bool sessionIsPast(const QDateTime& start, const QDateTime& now);

}  // namespace cloud

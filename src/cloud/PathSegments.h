#pragma once

#include <QString>

namespace cloud {

// Checks for texts that go into database paths. Dates, times and user ids
// come from replies and the preferences file, so a stray "/", "." or query
// character could point a write or delete at another node.

// YYYY-MM-DD, a real calendar date.
bool isValidDateSegment(const QString& date);
// HH:MM:SS, 24-hour.
bool isValidTimeSegment(const QString& time);
// Non-empty, no "/ . # $ [ ] ? &" and no control characters.
bool isValidUserIdSegment(const QString& userId);

}  // namespace cloud

#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace cloud {

// The hour of a slot key such as "09:30:00": the number at the start of the
// text before the first colon, its fraction dropped; 0 when there is none.
int slotHour(const QString& slotKey);

// The whole part of a number written as text (blanks around allowed);
// nullopt when the text is not a number.
std::optional<std::int64_t> wholeNumber(const QString& text);

// The local start of a session from its "YYYY-MM-DD" and "HH:MM:SS" texts;
// invalid when they do not name an existing local time.
QDateTime sessionStart(const QString& date, const QString& time);

}  // namespace cloud

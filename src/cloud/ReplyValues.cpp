#include "cloud/ReplyValues.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "cloud/PathSegments.h"

namespace cloud {

int slotHour(const QString& slotKey) {
    const QString beforeColon = slotKey.section(QLatin1Char(':'), 0, 0);
    // Like a BASIC Val(): leading blanks, a sign, digits and a fraction.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?[0-9]{1,9})"));
    const auto match = leadingNumber.match(beforeColon);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

std::optional<std::int64_t> wholeNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    const double whole = std::floor(value);
    constexpr double limit = 9.2e18;  // inside the 64-bit range
    if (whole > limit || whole < -limit) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

QDateTime sessionStart(const QString& date, const QString& time) {
    if (!isValidDateSegment(date) || !isValidTimeSegment(time)) return {};
    const QDateTime start(QDate::fromString(date, QStringLiteral("yyyy-MM-dd")),
                          QTime::fromString(time, QStringLiteral("HH:mm:ss")), Qt::LocalTime);
    // A time in the gap of a daylight-saving change does not exist locally.
    if (!start.isValid() || start.time() != QTime::fromString(time, QStringLiteral("HH:mm:ss"))) return {};
    return start;
}

}  // namespace cloud

#include "cloud/ReplyValues.h"

#include <QRegularExpression>

#include "cloud/PathSegments.h"
#include "prefs/modVisualBasic.h"

namespace cloud {

int slotHour(const QString& slotKey) {
    const QString beforeColon = slotKey.section(QLatin1Char(':'), 0, 0);
    // Like a BASIC Val(): leading blanks, a sign, digits and a fraction.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?[0-9]{1,9})"));
    const auto match = leadingNumber.match(beforeColon);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

std::int64_t joinedMark(const QString& text) {
    try {
        return modVisualBasic::Int(text);
    } catch (const modVisualBasic::RuntimeError&) {
        return 0;
    }
}

QDateTime sessionStart(const QString& date, const QString& time) {
    if (!isValidDateSegment(date) || !isValidTimeSegment(time)) return {};
    const QDateTime start(QDate::fromString(date, QStringLiteral("yyyy-MM-dd")),
                          QTime::fromString(time, QStringLiteral("HH:mm:ss")), Qt::LocalTime);
    // A time in the gap of a daylight-saving change does not exist locally.
    if (!start.isValid() || start.time() != QTime::fromString(time, QStringLiteral("HH:mm:ss"))) return {};
    return start;
}

bool sessionIsPast(const QDateTime& start, const QDateTime& now) {
    constexpr qint64 kPastSessionSeconds = 3000;
    return start.isValid() && start.toSecsSinceEpoch() < now.toSecsSinceEpoch() - kPastSessionSeconds;
}

}  // namespace cloud

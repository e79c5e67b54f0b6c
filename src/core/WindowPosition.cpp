/*
 * Writes a window rectangle as five comma-separated whole numbers and reads it back. Reading
 * accepts four fields as well and then leaves fifth as it was; empty or shorter text changes
 * nothing.
 */
#include "core/WindowPosition.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace core {

QString formatWindowPos(const WindowRect& g) {
    return QStringLiteral("%1,%2,%3,%4,%5").arg(g.left).arg(g.top).arg(g.width).arg(g.height).arg(g.fifth);
}

qint64 leadingInteger(const QString& text) {
    // Only a number at the very start counts: "12.9px" gives 12, "-3.7" gives -3, and "abc" or "
    // 5" gives 0.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const auto match = number.match(text);
    if (!match.hasMatch()) return 0;
    const double value = match.captured(0).toDouble();
    // The bound lies below the qint64 maximum of about 9.22e18, so the cast cannot overflow.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18) return 0;
    return static_cast<qint64>(std::trunc(value));
}

void parseWindowPos(const QString& text, WindowRect& geometry) {
    if (text.isEmpty()) return;
    const QStringList fields = text.split(QLatin1Char(','));
    // Fewer than four fields would leave a window half restored.
    if (fields.size() < 4) return;
    geometry.left = leadingInteger(fields[0]);
    geometry.top = leadingInteger(fields[1]);
    geometry.width = leadingInteger(fields[2]);
    geometry.height = leadingInteger(fields[3]);
    if (fields.size() >= 5) geometry.fifth = leadingInteger(fields[4]);
}

}  // namespace core

#include "feedupdater/Offer.h"

#include <cmath>

namespace feedupdater {

qint64 lengthFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+'))) ++end;
    while (end < trimmed.size() && (trimmed[end].isDigit() || trimmed[end] == QLatin1Char('.'))) ++end;
    bool ok = false;
    double value = 0;
    for (qsizetype length = end; length > 0 && !ok; --length) value = trimmed.left(length).toDouble(&ok);
    if (!ok) return 0;
    // 2^63 and beyond (either sign) has no 64-bit form: an invalid length.
    if (!std::isfinite(value) || std::fabs(value) >= 9223372036854775808.0) return -1;
    return static_cast<qint64>(std::trunc(value));
}

}  // namespace feedupdater

/*
 * Finds the longest start of a text that reads as a number, by scanning a sign, digits and points
 * and then trying ever shorter pieces.
 */
#include "feedupdater/LeadingNumber.h"

namespace feedupdater {

std::optional<double> leadingNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+'))) ++end;
    while (end < trimmed.size() && (trimmed[end].isDigit() || trimmed[end] == QLatin1Char('.'))) ++end;
    // An exponent is not scanned, so "1e5" gives 1; a lone "-" fails at length 1 and gives
    // nullopt.
    for (qsizetype length = end; length > 0; --length) {
        bool ok = false;
        const double value = trimmed.left(length).toDouble(&ok);
        if (ok) return value;
    }
    return std::nullopt;
}

}  // namespace feedupdater

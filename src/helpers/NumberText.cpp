/*
 * Converts doubles to and from text without regard to locale, and cuts doubles to 64-bit integers.
 * One hand-written scanner decides how many leading characters form a number. The numeric test
 * compares that length with the whole text, while the reader passes only the accepted prefix on to
 * std::from_chars. No state is kept, so the calls may come in any order.
 */
#include "helpers/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace NumberText {
namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Length of the number that starts the text, or 0 when there is none.
qsizetype NumberLength(const QString& text) {
    qsizetype i = 0;
    const qsizetype size = text.size();
    if (i < size && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    qsizetype digits = 0;
    while (i < size && IsDigit(text[i])) ++i, ++digits;
    if (i < size && text[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        qsizetype fraction = 0;
        while (j < size && IsDigit(text[j])) ++j, ++fraction;
        // The point is taken only with a digit on at least one side: "5." and ".5" both have
        // length 2, while a lone "." leaves digits at 0 and ends as no number.
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) return 0;
    if (i < size && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < size && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) ++j;
        qsizetype exponent = 0;
        while (j < size && IsDigit(text[j])) ++j, ++exponent;
        // An exponent without digits is left out of the number: "2e+" has length 1, "2e+3" has
        // length 4.
        if (exponent > 0) i = j;
    }
    return i;
}

double ParseNumber(const QString& number) {
    std::string ascii = number.toStdString();
    // std::from_chars accepts a minus but no plus, so "+5" would otherwise fail and come out as 0.
    if (!ascii.empty() && ascii.front() == '+') ascii.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: keep the sign of the intent.
        const bool negative = !ascii.empty() && ascii.front() == '-';
        const auto exponentMark = ascii.find_first_of("eE");
        const bool tiny = exponentMark != std::string::npos && exponentMark + 1 < ascii.size() &&
                          ascii[exponentMark + 1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    (void)end;
    return error == std::errc() ? value : 0.0;
}

}  // namespace

QString FromDouble(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    // std::to_chars writes no terminating zero, hence the explicit length.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

double LeadingDouble(const QString& text) {
    const qsizetype length = NumberLength(text);
    return length == 0 ? 0.0 : ParseNumber(text.left(length));
}

// The empty text needs its own test: its number length 0 would equal its size 0.
bool IsNumeric(const QString& text) { return !text.isEmpty() && NumberLength(text) == text.size(); }

qint64 TruncateToInt64(double value) {
    // NaN must be caught first. It compares false with both limits and would reach the cast, which
    // is undefined for it.
    if (std::isnan(value)) return 0;
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; anything at or above it is out of range.
    if (truncated >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    // Strictly less, because -2^63 itself fits and is cast exactly. Infinities pass through
    // std::trunc unchanged and end at one of the two limits.
    if (truncated < -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(truncated);
}

}  // namespace NumberText

#include "feedupdater/Offer.h"

#include <cmath>

#include "feedupdater/LeadingNumber.h"

namespace feedupdater {

qint64 lengthFromText(const QString& text) {
    const std::optional<double> value = leadingNumber(text);
    if (!value) return 0;
    // 2^63 and beyond (either sign) has no 64-bit form: an invalid length.
    if (!std::isfinite(*value) || std::fabs(*value) >= 9223372036854775808.0) return -1;
    return static_cast<qint64>(std::trunc(*value));
}

}  // namespace feedupdater

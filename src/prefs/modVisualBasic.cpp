/*
 * Converts values to whole 32-bit numbers and pauses while events keep running.
 */
#include "modVisualBasic.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <limits>

#include "NumberText.h"

namespace modVisualBasic {
namespace {

constexpr int kTypeMismatch = 13;

// Text is parsed by NumberText, the helper that also judges in Int whether it is numeric.
double ToDouble(const QVariant& value) {
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return NumberText::LeadingDouble(value.toString().trimmed());
    return value.toDouble();
}

}  // namespace

qint64 Int(const QVariant& value) {
    if (!NumberText::IsNumeric(value.toString().trimmed()))
        throw RuntimeError(kTypeMismatch, QStringLiteral("Type Mismatch"));
    // Cutting comes before the range test, so 2147483647.9 becomes 2147483647 and still fits, and
    // -2.7 gives -2.
    const double number = std::trunc(ToDouble(value));
    constexpr double kLowest = std::numeric_limits<qint32>::min();
    constexpr double kHighest = std::numeric_limits<qint32>::max();
    // Out of range, either way, gives the lowest 32-bit value, as the
    // platform's conversion does.
    if (std::isnan(number) || number < kLowest || number > kHighest)
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(number);
}

// Event handlers run inside this call, so state the caller relies on may have changed when it
// returns. A negative time counts as zero.
void Sleep(qint64 milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(milliseconds, 0)), &loop,
                       &QEventLoop::quit);
    loop.exec();
}

}  // namespace modVisualBasic

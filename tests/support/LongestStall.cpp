#include "LongestStall.h"

#include <QtCore/qtestsupport_core.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace testing_support {

qint64 longestStall(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    ticks.start();
    const bool came = QTest::qWaitFor(done, timeoutMs);
    longest = std::max(longest, sinceTick.elapsed());
    return came ? longest : -1;
}

}  // namespace testing_support

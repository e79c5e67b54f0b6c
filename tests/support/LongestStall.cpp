/*
 * Samples the calling thread's processor time at timer ticks while waitUntil() runs, and keeps the
 * widest gap between two samples.
 */
#include "LongestStall.h"

#include <QTimer>
#include <algorithm>

#include "EventWait.h"
#include "platform/ThreadCpuTime.h"

namespace testing_support {

qint64 longestStall(const std::function<bool()>& done, int timeoutMs) {
    qint64 lastTick = platform::threadCpuNs();
    qint64 longest = 0;
    const auto tick = [&] {
        const qint64 now = platform::threadCpuNs();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    };
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, tick);
    ticks.start();
    const bool came = static_cast<bool>(waitUntil(done, timeoutMs));
    // Counts the stretch since the last timer tick, which no tick has measured yet.
    tick();
    return came ? longest / 1000000 : -1;
}

}  // namespace testing_support

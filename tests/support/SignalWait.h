#pragma once

#include <QSignalSpy>
#include <string>

#include "EventWait.h"

namespace testing_support {

// Handles events until the spy has caught one more signal than it held at
// the call, while the awaited work progresses: in place of
// QSignalSpy::wait, whose limit is the wall clock.
inline ::testing::AssertionResult waitForSignal(const QSignalSpy& spy, int cpuBoundMs = kEventWaitMs) {
    const qsizetype before = spy.count();
    return waitFor(
        "the signal " + spy.signal().toStdString(), [&] { return spy.count() > before; }, cpuBoundMs,
        [&] { return std::to_string(spy.count()) + " caught in all"; });
}

}  // namespace testing_support

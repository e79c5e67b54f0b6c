#pragma once

#include <QWidget>
#include <QWindow>

#include "EventWait.h"

namespace testing_support {

// Until the widget's window is on the screen, while the awaited work
// progresses: in place of QTest::qWaitForWindowExposed, whose limit is the
// wall clock.
inline ::testing::AssertionResult waitForWindowExposed(const QWidget& widget, int cpuBoundMs = kEventWaitMs) {
    return waitFor(
        "the window to be exposed",
        [&] {
            const QWindow* window = widget.window()->windowHandle();
            return window != nullptr && window->isExposed();
        },
        cpuBoundMs, [&] { return widget.isVisible() ? "shown" : "hidden"; });
}

// Until the widget's window is the active one; in place of
// QTest::qWaitForWindowActive.
inline ::testing::AssertionResult waitForWindowActive(const QWidget& widget, int cpuBoundMs = kEventWaitMs) {
    return waitFor(
        "the window to be active",
        [&] {
            const QWindow* window = widget.window()->windowHandle();
            return window != nullptr && window->isActive();
        },
        cpuBoundMs, [&] { return widget.isVisible() ? "shown" : "hidden"; });
}

}  // namespace testing_support

#pragma once

#include <QWidget>
#include <QWindow>
#include <string>

#include "EventWait.h"

namespace testing_support {

// Until `reached` holds of the widget's window, while the awaited work
// progresses.
template <typename Reached>
::testing::AssertionResult waitForWindow(const QWidget& widget, const std::string& what, Reached reached,
                                         int cpuBoundMs) {
    return waitFor(
        "the window to be " + what,
        [&] {
            const QWindow* window = widget.window()->windowHandle();
            return window != nullptr && reached(*window);
        },
        cpuBoundMs, [&] { return widget.isVisible() ? "shown" : "hidden"; });
}

// Until the widget's window is on the screen: in place of
// QTest::qWaitForWindowExposed, whose limit is the wall clock.
inline ::testing::AssertionResult waitForWindowExposed(const QWidget& widget, int cpuBoundMs = kEventWaitMs) {
    return waitForWindow(
        widget, "exposed", [](const QWindow& window) { return window.isExposed(); }, cpuBoundMs);
}

// Until the widget's window is the active one; in place of
// QTest::qWaitForWindowActive.
inline ::testing::AssertionResult waitForWindowActive(const QWidget& widget, int cpuBoundMs = kEventWaitMs) {
    return waitForWindow(
        widget, "active", [](const QWindow& window) { return window.isActive(); }, cpuBoundMs);
}

}  // namespace testing_support

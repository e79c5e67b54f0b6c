#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>
#include <functional>
#include <string>

namespace testing_support {

// Deadlines for waits on events. A wait ends the moment its event comes, so
// these only decide how long a broken test takes to say so. They are sized
// for sanitizer builds on a busy two-core machine and stay well below the
// time CTest gives one test (120 s), so a wait that runs out still reports.
// An answer from a server on the loopback, a window, a small transfer.
inline constexpr int kEventWaitMs = 30000;
// A process started, ran or ended (sanitizer builds start slowly).
inline constexpr int kProcessWaitMs = 60000;

// Where a test stood, for the message of a wait that ran out.
using Standing = std::function<std::string()>;

// Processes events until done() holds. Fails when timeoutMs pass first, or
// at once when hopeless() holds (what is awaited can no longer come); the
// failure names what was awaited and says where the test stood.
::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& done, int timeoutMs,
                                   const Standing& standing, const std::function<bool()>& hopeless = {});

// Processes events until every piece of background work the test started
// has returned and what it posted has been handled: from then on nothing
// more can arrive, so a test can check that something never came. Fails
// when timeoutMs pass first.
::testing::AssertionResult waitForBackgroundWorkToSettle(int timeoutMs = kEventWaitMs);

// A process as /proc/<pid>/stat shows it, e.g. "pid 42 (sh) state S
// (sleeping)"; says so when there is no such process (any more).
std::string processState(qint64 pid);

}  // namespace testing_support

#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>
#include <functional>
#include <string>

namespace testing_support {

// A wait lasts while the work it waits on makes progress, so a busy
// machine that slows the work stretches the wait instead of failing it. It
// fails when the work stops (no progress for a stall window) or passes a
// bound on its processor time; CTest's own time limit is far above both.
//
// The stall window is not the clock's: it is counted in the wait's own
// pace, the sleeps it takes between looks plus what its looks and handled
// events cost its thread, less the time the awaited work spent ready to run
// but waiting for a processor. A machine that keeps the waiting thread from
// its looks, or the work from running, holds the window back with them; an
// idle machine still ends a hopeless wait a stall window after the last
// progress.
//
// Bounds on the awaited work's processor time, in milliseconds, sized for
// sanitizer builds. An answer from a server on the loopback, a window, a
// small transfer:
inline constexpr int kEventWaitMs = 30000;
// A process started, ran or ended (sanitizer builds start slowly):
inline constexpr int kProcessWaitMs = 60000;
// The wait's own pace the awaited work may go without progress: four times
// the longest pause a test's server makes on purpose (a reply held 4 s), so
// a pause is never taken for a stall.
inline constexpr int kStallWindowMs = 16000;
// However the work progresses, a wait ends once it has gone on this long
// in its own pace, less what the machine held the work back by: a wait
// whose sense of progress is at fault fails the test within minutes rather
// than hanging it until CTest's limit (1,500 s). The longest wait a test
// makes, a costly page read by a sanitized reader on two busy cores, takes
// a few minutes at most.
inline constexpr int kLongestWaitMs = 600000;

// What a wait counts as progress toward its condition: a count that rises
// as the work the condition needs gets done (hits stored, replies handled,
// bytes received). Without one, the awaited work's processor time above an
// idle process's rate stands in for it.
struct ProgressCount {
    std::string what;
    std::function<qint64()> count;
};

// How long a wait may go on.
struct WaitLimits {
    int cpuBoundMs = kEventWaitMs;
    // In the wait's own pace (see above), not the clock's.
    int stallWindowMs = kStallWindowMs;
    // Empty: the awaited work's processor time.
    ProgressCount progress = {};
    // In the same pace as the stall window.
    int longestMs = kLongestWaitMs;
};

// How a wait ended, and what the awaited work spent meanwhile.
struct WaitOutcome {
    enum class End { Came, Hopeless, Stalled, PastCpuBound, PastLongestWait };
    End end = End::Came;
    qint64 spentMs = 0;
    qint64 waitedMs = 0;
    // The wait's own pace, and that less what the machine held the work
    // back by, as its stall window counts it.
    qint64 paceMs = 0;
    qint64 stallClockMs = 0;
    // The progress count where the wait ended, when it had one.
    qint64 lastCount = 0;
};

// Whether the waiting thread handles its events between looks, or leaves
// them for later (a test that checks what was posted meanwhile); or leaves
// them and looks seldom (a thread held until the test lets it go: another
// thread's hold would take frequent looks for progress).
enum class Events { Handled, Held, HeldLookingSeldom };

// Looks until done() holds, while the awaited work progresses: its
// progress count rises, or without one the work (see AwaitedWork.h) spends
// at least a fiftieth of one core's time in every stall window. The waiting
// thread's own handling of events is part of that work; what done(),
// hopeless() and the count cost, threads they start included, is polling
// and no progress.
WaitOutcome waitWhileProgressing(const std::function<bool()>& done, const WaitLimits& limits,
                                 const std::function<bool()>& hopeless = {}, Events events = Events::Handled);

// Processor time of the calling thread, in nanoseconds, less what waits on
// it spent on their own looks and on turns of the event loop that found
// nothing to do: what the thread's own work cost, however long a busy
// machine made it wait meanwhile. The events a wait handled count.
qint64 threadWorkNs();

// Why a wait that did not come ended: "stopped making progress: ...",
// "passed its CPU bound: ..." or "went on past the longest a wait may:
// ...", with the processor time figures.
std::string whyItEnded(const WaitOutcome& outcome, const WaitLimits& limits);

// Processes events until done() holds, while the awaited work progresses
// and has spent less than cpuBoundMs of processor time; fails with why it
// ended. In place of QTest::qWaitFor, whose limit is the wall clock.
::testing::AssertionResult waitUntil(const std::function<bool()>& done, int cpuBoundMs = kEventWaitMs);

// As waitUntil, handling no event meanwhile.
::testing::AssertionResult waitUntilWithoutEvents(const std::function<bool()>& done,
                                                  int cpuBoundMs = kEventWaitMs);

// Where a test stood, for the message of a wait that ran out.
using Standing = std::function<std::string()>;

// As waitUntil, with cpuBoundMs the bound; fails at once when hopeless()
// holds (what is awaited can no longer come). The failure names what was
// awaited and says where the test stood.
::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& done, int cpuBoundMs,
                                   const Standing& standing, const std::function<bool()>& hopeless = {},
                                   Events events = Events::Handled);

// As waitFor, with progress the rise of a count rather than processor time:
// work that spins on without moving the count toward done() stalls.
::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& done,
                                   const ProgressCount& progress, int cpuBoundMs, const Standing& standing);

// Processes events until every piece of background work the test started
// has returned and what it posted has been handled: from then on nothing
// more can arrive, so a test can check that something never came. Fails
// as waitFor does.
::testing::AssertionResult waitForBackgroundWorkToSettle(int cpuBoundMs = kEventWaitMs);

// A process as /proc/<pid>/stat shows it, e.g. "pid 42 (sh) state S
// (sleeping)"; says so when there is no such process (any more).
std::string processState(qint64 pid);

}  // namespace testing_support

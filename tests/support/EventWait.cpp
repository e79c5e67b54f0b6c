#include "EventWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <optional>
#include <type_traits>

#include "AwaitedWork.h"
#include "ThreadCpuTime.h"
#include "platform/BackgroundWork.h"

namespace testing_support {

namespace {

// The awaited work's processor time is looked at a tenth of a stall window
// apart, at most a second: a look walks /proc, some 0.6 ms of the waiting
// thread's time under the sanitizers, which tests that weigh the main
// thread's time across a wait would count. done() is looked at every
// kPollGapMs.
constexpr qint64 kMostSampleGapMs = 1000;
constexpr unsigned long kPollGapMs = 10;
// With no events to handle between looks, a look costs little.
constexpr unsigned long kHeldPollGapMs = 1;
// Eight holds waking every 50 ms spend the least progress (a fiftieth of a
// core) only if a wake-up costs over 0.1 ms.
constexpr unsigned long kSeldomPollGapMs = 50;

unsigned long pollGapMs(Events events) {
    switch (events) {
        case Events::Handled:
            return kPollGapMs;
        case Events::Held:
            return kHeldPollGapMs;
        case Events::HeldLookingSeldom:
            return kSeldomPollGapMs;
    }
    return kPollGapMs;
}

std::string stateWord(char state) {
    switch (state) {
        case 'R':
            return "running";
        case 'S':
            return "sleeping";
        case 'D':
            return "waiting on the disk";
        case 'Z':
            return "a zombie";
        case 'T':
            return "stopped";
        case 't':
            return "stopped by a tracer";
        case 'X':
            return "dead";
        case 'I':
            return "idle";
        default:
            return "unknown";
    }
}

// Whether all background work has returned. A start joins the work that
// has returned, so what is left beside the probe itself still runs.
bool backgroundWorkReturned() {
    platform::BackgroundWork& owner = platform::BackgroundWork::owner();
    platform::BackgroundWork::Handle probe = owner.start(QStringLiteral("settle probe"), [](const auto&) {});
    probe.wait();
    return owner.unjoinedCount() == 1;
}

}  // namespace

namespace {

// The least processor time the awaited work must spend in a stall window
// to count as progressing: a fiftieth of one core. Less is noise (a timer
// that ticks on while nothing moves, a poll in another process); work that
// a busy machine slows down still gets far more.
qint64 leastProgressNs(const WaitLimits& limits) { return qint64(limits.stallWindowMs) * 1000000 / 50; }

// What the awaited work has spent, less what the wait's own looks cost, and
// whether it progresses, in the wait's own pace.
class ProgressWatch {
public:
    explicit ProgressWatch(const WaitLimits& limits)
        : limits_(limits),
          sampleGapNs_(std::min<qint64>(kMostSampleGapMs, limits.stallWindowMs / 10) * 1000000) {
        waited_.start();
        heldBackNs_ = polled([this] { return work_.heldBackNs(); });
        if (counted()) lastCount_ = polled(limits_.progress.count);
    }

    // Runs a look at the awaited thing; what it costs any thread is polling.
    template <typename Look>
    std::invoke_result_t<Look&> polled(Look look) {
        const qint64 before = otherThreadsCpuNs();
        const auto seen = look();
        polledNs_ += otherThreadsCpuNs() - before;
        return seen;
    }

    // Handles the waiting thread's events: what that costs it is work the
    // test waits on (a page laid out, a reply handled).
    void handleEvents() {
        const qint64 before = threadCpuNs();
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        const bool handled = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 cost = threadCpuNs() - before;
        ownWorkNs_ += cost;
        if (handled) handledNs_ += cost;
    }

    // What the waiting thread spent on events it handled, as against the
    // wait's own looks and turns that found nothing to do.
    qint64 handledNs() const { return handledNs_; }

    // Moves the wait's pace on by one turn: the sleep it asked for and what
    // the turn cost its thread. The time a busy machine kept it from
    // running is left out.
    void turnTaken(unsigned long sleptMs, qint64 turnCpuNs) {
        paceNs_ += qint64(sleptMs) * 1000000 + turnCpuNs;
    }

    // Whether the wait must end now, and how: past the bound, or stalled.
    std::optional<WaitOutcome::End> verdict() {
        if (paceNs_ - sampledAtNs_ < sampleGapNs_) return std::nullopt;
        sampledAtNs_ = paceNs_;
        advanceStallClock();
        const qint64 spent = spentNs();
        if (spent >= qint64(limits_.cpuBoundMs) * 1000000) return WaitOutcome::End::PastCpuBound;
        if (counted() ? countRose() : cpuProgressed(spent)) progressAtNs_ = stallClockNs_;
        if (stallClockNs_ - progressAtNs_ > qint64(limits_.stallWindowMs) * 1000000)
            return WaitOutcome::End::Stalled;
        // Apart from what counts as progress: were that at fault, this
        // alone would end the wait.
        if (stallClockNs_ > qint64(limits_.longestMs) * 1000000) return WaitOutcome::End::PastLongestWait;
        return std::nullopt;
    }

    WaitOutcome outcome(WaitOutcome::End end) const {
        return {end,       spentNs() / 1000000, waited_.elapsed(), paceNs_ / 1000000, stallClockNs_ / 1000000,
                lastCount_};
    }

private:
    bool counted() const { return bool(limits_.progress.count); }

    // The stall window runs with the wait's pace, less what the machine held
    // the awaited work back by meanwhile: work that waited for a processor
    // did not stop.
    void advanceStallClock() {
        const qint64 heldBack = polled([this] { return work_.heldBackNs(); });
        const qint64 heldBackSince = std::max<qint64>(0, heldBack - heldBackNs_);
        heldBackNs_ = heldBack;
        stallClockNs_ += std::max<qint64>(0, paceNs_ - clockedPaceNs_ - heldBackSince);
        clockedPaceNs_ = paceNs_;
    }

    bool countRose() {
        const qint64 count = polled(limits_.progress.count);
        const bool rose = count > lastCount_;
        lastCount_ = count;
        return rose;
    }

    bool cpuProgressed(qint64 spent) {
        if (spent - progressNs_ >= leastProgressNs(limits_)) {
            progressNs_ = spent;
            return true;
        }
        // An orphan left with its share: count on from here.
        if (progressNs_ - spent >= leastProgressNs(limits_)) progressNs_ = spent;
        return false;
    }

    qint64 spentNs() const { return work_.spentNs() - polledNs_ + ownWorkNs_; }

    const WaitLimits limits_;
    const AwaitedWork work_;
    QElapsedTimer waited_;
    qint64 polledNs_ = 0;
    qint64 ownWorkNs_ = 0;
    qint64 handledNs_ = 0;
    qint64 progressNs_ = 0;
    qint64 lastCount_ = 0;
    qint64 paceNs_ = 0;
    qint64 heldBackNs_ = 0;
    qint64 clockedPaceNs_ = 0;
    qint64 stallClockNs_ = 0;
    qint64 progressAtNs_ = 0;
    const qint64 sampleGapNs_;
    qint64 sampledAtNs_ = -kMostSampleGapMs * 1000000;
};

}  // namespace

namespace {

// The calling thread's processor time that waits spent on themselves.
thread_local qint64 waitsOwnNs = 0;

// Counts what a wait cost its thread, less the events it handled.
class WaitsOwnCount {
public:
    explicit WaitsOwnCount(const ProgressWatch& watch) : watch_(watch), startNs_(threadCpuNs()) {}
    ~WaitsOwnCount() { waitsOwnNs += threadCpuNs() - startNs_ - watch_.handledNs(); }
    WaitsOwnCount(const WaitsOwnCount&) = delete;
    WaitsOwnCount& operator=(const WaitsOwnCount&) = delete;

private:
    const ProgressWatch& watch_;
    const qint64 startNs_;
};

}  // namespace

qint64 threadWorkNs() { return threadCpuNs() - waitsOwnNs; }

WaitOutcome waitWhileProgressing(const std::function<bool()>& done, const WaitLimits& limits,
                                 const std::function<bool()>& hopeless, Events events) {
    ProgressWatch watch(limits);
    const WaitsOwnCount ownCount(watch);
    for (;;) {
        const qint64 turnStartNs = threadCpuNs();
        const std::optional<WaitOutcome::End> seen = watch.polled([&]() -> std::optional<WaitOutcome::End> {
            if (done()) return WaitOutcome::End::Came;
            if (hopeless && hopeless()) return WaitOutcome::End::Hopeless;
            return std::nullopt;
        });
        if (seen) return watch.outcome(*seen);
        if (const std::optional<WaitOutcome::End> end = watch.verdict()) return watch.outcome(*end);
        if (events == Events::Handled) watch.handleEvents();
        QThread::msleep(pollGapMs(events));
        watch.turnTaken(pollGapMs(events), threadCpuNs() - turnStartNs);
    }
}

std::string whyItEnded(const WaitOutcome& outcome, const WaitLimits& limits) {
    const std::string spent = "the awaited work spent " + std::to_string(outcome.spentMs) +
                              " ms of processor time in the " + std::to_string(outcome.waitedMs) +
                              " ms waited";
    switch (outcome.end) {
        case WaitOutcome::End::Came:
            return "came; " + spent;
        case WaitOutcome::End::Hopeless:
            return "can no longer come; " + spent;
        case WaitOutcome::End::Stalled:
            if (limits.progress.count) {
                return "stopped making progress: " + limits.progress.what + " stayed at " +
                       std::to_string(outcome.lastCount) + " through the last " +
                       std::to_string(limits.stallWindowMs) + " ms of the wait's pace; " + spent;
            }
            return "stopped making progress: " + spent + ", less than " +
                   std::to_string(leastProgressNs(limits) / 1000000) + " ms in the last " +
                   std::to_string(limits.stallWindowMs) + " ms of the wait's pace";
        case WaitOutcome::End::PastCpuBound:
            return "passed its CPU bound: " + spent + ", bound " + std::to_string(limits.cpuBoundMs) + " ms";
        case WaitOutcome::End::PastLongestWait:
            return "went on past the longest a wait may: " + std::to_string(outcome.stallClockMs) +
                   " ms of its own pace, less what the work was held back by, bound " +
                   std::to_string(limits.longestMs) + " ms; " + spent;
    }
    return spent;
}

namespace {

::testing::AssertionResult untilCame(const std::function<bool()>& done, int cpuBoundMs, Events events) {
    const WaitLimits limits{cpuBoundMs};
    const WaitOutcome outcome = waitWhileProgressing(done, limits, {}, events);
    // The event may have come after the last look.
    if (outcome.end == WaitOutcome::End::Came || done()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << whyItEnded(outcome, limits);
}

}  // namespace

::testing::AssertionResult waitUntil(const std::function<bool()>& done, int cpuBoundMs) {
    return untilCame(done, cpuBoundMs, Events::Handled);
}

::testing::AssertionResult waitUntilWithoutEvents(const std::function<bool()>& done, int cpuBoundMs) {
    return untilCame(done, cpuBoundMs, Events::Held);
}

namespace {

::testing::AssertionResult waitedFor(const std::string& what, const std::function<bool()>& done,
                                     const WaitLimits& limits, const Standing& standing,
                                     const std::function<bool()>& hopeless, Events events) {
    const WaitOutcome outcome = waitWhileProgressing(done, limits, hopeless, events);
    const bool gaveUp = outcome.end == WaitOutcome::End::Hopeless;
    if (outcome.end == WaitOutcome::End::Came || (!gaveUp && done())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "waited for " << what << ": " << whyItEnded(outcome, limits) << "; "
           << (standing ? standing() : std::string("nothing more known"));
}

}  // namespace

::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& done, int cpuBoundMs,
                                   const Standing& standing, const std::function<bool()>& hopeless,
                                   Events events) {
    return waitedFor(what, done, WaitLimits{cpuBoundMs}, standing, hopeless, events);
}

::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& done,
                                   const ProgressCount& progress, int cpuBoundMs, const Standing& standing) {
    return waitedFor(what, done, WaitLimits{cpuBoundMs, kStallWindowMs, progress}, standing, {},
                     Events::Handled);
}

::testing::AssertionResult waitForBackgroundWorkToSettle(int cpuBoundMs) {
    return waitFor(
        "the background work to end",
        [] {
            if (!backgroundWorkReturned()) return false;
            // What the work posted may start more.
            QCoreApplication::processEvents();
            return backgroundWorkReturned();
        },
        cpuBoundMs,
        [] {
            // Beside the probe, which stays until the next start.
            return std::to_string(platform::BackgroundWork::owner().unjoinedCount() - 1) +
                   " pieces still run";
        });
}

std::string processState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return "pid " + std::to_string(pid) + " is gone";
    // "pid (name) state ...": the name may hold spaces and brackets, the
    // state follows the last closing bracket.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const qsizetype open = line.indexOf('(');
    if (open < 0 || close < open || close + 2 >= line.size())
        return "pid " + std::to_string(pid) + " is unreadable";
    const char state = line.at(close + 2);
    return "pid " + std::to_string(pid) + " " + line.mid(open, close - open + 1).toStdString() + " state " +
           state + " (" + stateWord(state) + ")";
}

}  // namespace testing_support

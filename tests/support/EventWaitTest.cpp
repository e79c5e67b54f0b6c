#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <QProcess>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "EventWait.h"
#include "HeldWork.h"
#include "ThreadCpuTime.h"

namespace testing_support {

void PrintTo(WaitOutcome::End end, std::ostream* out) {
    static const char* const kNames[] = {"Came", "Hopeless", "Stalled", "PastCpuBound", "PastLongestWait"};
    *out << kNames[static_cast<int>(end)];
}

}  // namespace testing_support

namespace {

using testing_support::WaitLimits;
using testing_support::WaitOutcome;
using testing_support::waitWhileProgressing;
using testing_support::whyItEnded;

using namespace std::chrono_literals;

// Spends that much of the calling thread's own processor time.
void spin(std::chrono::microseconds time) {
    const qint64 until = testing_support::threadCpuNs() + time.count() * 1000;
    while (testing_support::threadCpuNs() < until) {
    }
}

// A thread that runs body(stop) and is stopped and joined when it goes.
class Worker {
public:
    explicit Worker(std::function<void(const std::atomic<bool>& stop)> body)
        : thread_([this, body = std::move(body)] {
              body(stop_);
              finished_ = true;
          }) {}
    ~Worker() {
        stop_ = true;
        thread_.join();
    }
    bool finished() const { return finished_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

std::string describe(const WaitOutcome& outcome, const WaitLimits& limits) {
    return whyItEnded(outcome, limits);
}

TEST(ProgressWait, ABusyWorkerThatFinishesLongAfterTheStallWindowComes) {
    const WaitLimits limits{10000, 1000};
    Worker worker([](const std::atomic<bool>& stop) {
        // 3 s of processor time in steps with pauses between them.
        for (int step = 0; step < 60 && !stop; ++step) {
            spin(50ms);
            std::this_thread::sleep_for(20ms);
        }
    });
    const WaitOutcome outcome = waitWhileProgressing([&] { return worker.finished(); }, limits);
    EXPECT_EQ(outcome.end, WaitOutcome::End::Came) << describe(outcome, limits);
    EXPECT_GT(outcome.paceMs, limits.stallWindowMs);
}

// The longest the wait's own tests wait, far past what any of them takes:
// a wait whose sense of progress is at fault ends there, and its test fails.
constexpr int kLongestTestWaitMs = 60000;

TEST(ProgressWait, AThreadThatSleepsForEverFailsAfterTheStallWindow) {
    const WaitLimits limits{10000, 500, {}, kLongestTestWaitMs};
    std::mutex mutex;
    std::condition_variable wake;
    bool letGo = false;
    Worker sleeper([&](const std::atomic<bool>&) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return letGo; });
    });
    const WaitOutcome outcome = waitWhileProgressing([&] { return sleeper.finished(); }, limits);
    {
        const std::lock_guard lock(mutex);
        letGo = true;
    }
    wake.notify_all();
    EXPECT_EQ(outcome.end, WaitOutcome::End::Stalled) << describe(outcome, limits);
    EXPECT_GE(outcome.waitedMs, limits.stallWindowMs);
    EXPECT_LT(outcome.spentMs, 50);
    EXPECT_NE(describe(outcome, limits).find("stopped making progress"), std::string::npos)
        << describe(outcome, limits);
}

// A wait on a thread that spins for ever ends at its bounds: its CPU bound
// (with a long stall window, which even a thread that a busy machine
// starves shows progress within), or, however the work progresses (here a
// count that rises at every look), the longest it may go on in its own
// pace. Without that end, the spinner passes the CPU bound, so the test
// fails rather than hangs.
TEST(ProgressWait, AWaitOnWorkThatNeverEndsEndsAtItsBounds) {
    qint64 looks = 0;
    const testing_support::ProgressCount everyLook{"the looks taken", [&] { return ++looks; }};
    const struct {
        const char* name;
        WaitLimits limits;
        WaitOutcome::End end;
        qint64 WaitOutcome::*figure;
        int WaitLimits::*bound;
        const char* says;
    } cases[] = {
        {"spinning",
         {800, 5000},
         WaitOutcome::End::PastCpuBound,
         &WaitOutcome::spentMs,
         &WaitLimits::cpuBoundMs,
         "passed its CPU bound"},
        {"progressing at every look",
         {30000, 500, everyLook, 3000},
         WaitOutcome::End::PastLongestWait,
         &WaitOutcome::stallClockMs,
         &WaitLimits::longestMs,
         "went on past the longest a wait may"},
    };
    for (const auto& c : cases) {
        Worker spinner([](const std::atomic<bool>& stop) {
            while (!stop) spin(1ms);
        });
        const WaitOutcome outcome = waitWhileProgressing([] { return false; }, c.limits);
        const std::string said = describe(outcome, c.limits);
        EXPECT_EQ(outcome.end, c.end) << c.name << ": " << said;
        EXPECT_GE(outcome.*c.figure, c.limits.*c.bound) << c.name << ": " << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
    }
}

TEST(ProgressWait, TheWaitersOwnPollingIsNoProgress) {
    const WaitLimits limits{300, 2000};
    // Each look costs the waiting thread 2 ms and a short-lived thread 2 ms,
    // some 80 ms of processor time a second each: counted, either would be
    // progress. A timer ticks on the waiting thread meanwhile, as idle
    // windows' timers do.
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [] { spin(20us); });
    ticking.start(1);
    const auto costlyLook = [] {
        spin(2ms);
        std::thread probe([] { spin(2ms); });
        probe.join();
        return false;
    };
    const WaitOutcome outcome = waitWhileProgressing(costlyLook, limits);
    EXPECT_EQ(outcome.end, WaitOutcome::End::Stalled) << describe(outcome, limits);
    EXPECT_LT(outcome.spentMs, 40);
}

TEST(ProgressWait, TheWaitersHandlingOfTheAwaitedEventsIsProgress) {
    const WaitLimits limits{10000, 300};
    // 1.2 s of work done by the waiting thread's own events, 20 ms a round.
    int rounds = 0;
    QTimer rounder;
    QObject::connect(&rounder, &QTimer::timeout, [&] {
        spin(20ms);
        if (++rounds == 60) rounder.stop();
    });
    rounder.start(0);
    const WaitOutcome outcome = waitWhileProgressing([&] { return rounds == 60; }, limits);
    EXPECT_EQ(outcome.end, WaitOutcome::End::Came) << describe(outcome, limits);
}

TEST(ProgressWait, ADescendantProcessThatWorksIsProgress) {
    const WaitLimits limits{30000, 1000};
    // The shell starts awk as its own child and waits for it: the work is
    // done by a grandchild of the test, some 3 s of processor time.
    QProcess shell;
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("awk 'BEGIN { for (i = 0; i < 160000000; i++) s += i }'; true")});
    ASSERT_TRUE(shell.waitForStarted());
    const WaitOutcome outcome =
        waitWhileProgressing([&] { return shell.state() == QProcess::NotRunning; }, limits);
    EXPECT_EQ(outcome.end, WaitOutcome::End::Came) << describe(outcome, limits);
    // Else the wait shows nothing: a wait as long as the window would have done.
    EXPECT_GT(outcome.paceMs, limits.stallWindowMs);
}

// A count that the caller says is progress replaces the processor time:
// work that spins on without moving it stalls, and work that moves it
// while barely running goes on.
TEST(ProgressWait, AProgressCountDecidesWhatIsProgress) {
    std::atomic<qint64> count{0};
    const auto counted = [&](int cpuBoundMs) {
        return WaitLimits{cpuBoundMs, 1000, {"the steps taken", [&] { return count.load(); }}};
    };
    {
        // Far more processor time than the window's least, spent to no end.
        const WaitLimits limits = counted(10000);
        Worker spinner([](const std::atomic<bool>& stop) {
            while (!stop) spin(1ms);
        });
        const WaitOutcome outcome = waitWhileProgressing([] { return false; }, limits);
        EXPECT_EQ(outcome.end, WaitOutcome::End::Stalled) << describe(outcome, limits);
        EXPECT_NE(describe(outcome, limits).find("the steps taken stayed at 0"), std::string::npos)
            << describe(outcome, limits);
    }
    {
        // A step every 40 ms that costs next to no processor time: two
        // seconds of steps, each far inside the window.
        const WaitLimits limits = counted(10000);
        Worker stepper([&](const std::atomic<bool>& stop) {
            while (!stop && count < 50) {
                std::this_thread::sleep_for(40ms);
                ++count;
            }
        });
        const WaitOutcome outcome = waitWhileProgressing([&] { return count == 50; }, limits);
        EXPECT_EQ(outcome.end, WaitOutcome::End::Came) << describe(outcome, limits);
        EXPECT_GT(outcome.paceMs, limits.stallWindowMs);
    }
}

// The stall window is the wait's own pace: time a busy machine keeps the
// waiting thread from its looks (here, a look that is held 50 ms) is not
// part of it, though the clock runs on.
TEST(ProgressWait, TimeTheWaiterIsKeptFromItsLooksIsNoPartOfTheWindow) {
    std::atomic<qint64> count{0};
    const WaitLimits limits{10000, 150, {"the steps taken", [&] { return count.load(); }}};
    // A step every 300 ms, twice the window by the clock, some five looks
    // and 50 ms of the wait's pace apart.
    Worker stepper([&](const std::atomic<bool>& stop) {
        while (!stop && count < 8) {
            std::this_thread::sleep_for(300ms);
            ++count;
        }
    });
    const WaitOutcome outcome = waitWhileProgressing(
        [&] {
            std::this_thread::sleep_for(50ms);
            return count == 8;
        },
        limits);
    EXPECT_EQ(outcome.end, WaitOutcome::End::Came) << describe(outcome, limits);
    EXPECT_GT(outcome.waitedMs, 8 * 300);
}

// Runs body on a thread pinned to one processor beside two spinners that
// outweigh it there: it is ready to run most of the time, yet seldom runs,
// as on a machine far busier than it has cores.
class HeldBackWorker {
public:
    explicit HeldBackWorker(std::function<void()> body)
        : processor_(sched_getcpu()), worker_([this, body = std::move(body)](const std::atomic<bool>&) {
              pinHere();
              setpriority(PRIO_PROCESS, 0, 19);
              body();
          }) {
        for (int n = 0; n < 2; ++n) {
            spinners_.push_back(std::make_unique<Worker>([this](const std::atomic<bool>& stop) {
                pinHere();
                while (!stop && !worker_.finished()) spin(1ms);
            }));
        }
    }
    bool finished() const { return worker_.finished(); }

private:
    void pinHere() const {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor_, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }

    const int processor_;
    Worker worker_;
    std::vector<std::unique_ptr<Worker>> spinners_;
};

// Time the awaited work waits for a processor is no part of the stall
// window: work that a busy machine leaves to wait did not stop.
TEST(ProgressWait, TimeTheWorkWaitsForAProcessorIsNoPartOfTheWindow) {
    std::atomic<qint64> count{0};
    const WaitLimits limits{60000, 500, {"the steps taken", [&] { return count.load(); }}};
    // Each step is 10 ms of the worker's processor time; with some 1/140 of
    // its processor, a step takes over a second, twice the window, while
    // the worker waits to run.
    HeldBackWorker worker([&] {
        for (int step = 0; step < 4; ++step) {
            spin(10ms);
            ++count;
        }
    });
    const WaitOutcome outcome = waitWhileProgressing([&] { return worker.finished(); }, limits);
    EXPECT_EQ(outcome.end, WaitOutcome::End::Came) << describe(outcome, limits);
    EXPECT_GT(outcome.waitedMs, 2 * limits.stallWindowMs);
}

// A test that weighs its thread's own work across a wait counts the events
// the wait handled for it, and nothing of the wait's looks and idle turns,
// however long another thread's work kept it waiting.
TEST(ProgressWait, AThreadsOwnWorkLeavesOutWhatItsWaitsSpentOnThemselves) {
    const struct {
        const char* name;
        std::chrono::milliseconds handled;  // spent by an event the wait handles
    } cases[] = {{"nothing to handle", 0ms}, {"an event of 200 ms handled", 200ms}};
    for (const auto& c : cases) {
        const qint64 startedNs = testing_support::threadCpuNs();
        const qint64 startedWorkNs = testing_support::threadWorkNs();
        if (c.handled > 0ms) QTimer::singleShot(0, [&] { spin(c.handled); });
        // Some 1.5 s of another thread's work, while this one looks every
        // ten milliseconds or so, each look costing it 1 ms.
        Worker busy([](const std::atomic<bool>&) { spin(1500ms); });
        ASSERT_TRUE(testing_support::waitUntil([&] {
            spin(1ms);
            return busy.finished();
        }));
        const qint64 spentMs = (testing_support::threadCpuNs() - startedNs) / 1000000;
        const qint64 workMs = (testing_support::threadWorkNs() - startedWorkNs) / 1000000;
        const qint64 looksMs = spentMs - c.handled.count();
        EXPECT_GT(looksMs, 50) << c.name << ": the looks cost too little to tell";
        EXPECT_GE(workMs, c.handled.count()) << c.name;
        // Starting the other thread is this one's work too, a few ms on a
        // busy machine; the looks are left out.
        EXPECT_LT(workMs, c.handled.count() + looksMs / 4) << c.name << ", of " << spentMs << " ms in all";
    }
}

// A hold lasts while the rest of the test works, however long, and says
// whether it was let go or gave up on a test that stopped.
TEST(HeldWork, AHoldEndsWhenLetGoOrWhenTheTestStops) {
    const int stallWindowMs = 1000;
    const struct {
        const char* name;
        std::chrono::milliseconds work;  // the other thread's, before it lets go
        bool letsGo;
    } cases[] = {{"let go after 3 s of work", 3000ms, true}, {"never let go, nothing working", 0ms, false}};
    for (const auto& c : cases) {
        std::atomic<bool> letGo{false};
        Worker test([&](const std::atomic<bool>& stop) {
            // In steps with pauses between them, each shorter than the window.
            for (auto done = 0ms; done < c.work && !stop; done += 50ms) {
                spin(50ms);
                std::this_thread::sleep_for(20ms);
            }
            letGo = c.letsGo;
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(
            testing_support::holdEnding([&] { return letGo.load(); }, stallWindowMs, kLongestTestWaitMs),
            c.letsGo ? WaitOutcome::End::Came : WaitOutcome::End::Stalled)
            << c.name;
        const auto heldMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // Both outlast the window: one by working through it, the other by
        // waiting it out.
        EXPECT_GE(heldMs.count(), stallWindowMs) << c.name;
    }
}

TEST(ProgressWait, AFailedWaitNamesWhatWasAwaitedAndWhereTheTestStood) {
    Worker idle([](const std::atomic<bool>&) {});
    const ::testing::AssertionResult result = testing_support::waitFor(
        "the idle worker's answer", [] { return false; }, testing_support::kEventWaitMs,
        [] { return std::string("no answer yet"); }, [&] { return idle.finished(); });
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_EQ(
        message.rfind("waited for the idle worker's answer: can no longer come; the awaited work spent ", 0),
        0u)
        << message;
    EXPECT_EQ(message.substr(message.size() - 15), "; no answer yet") << message;
}

}  // namespace

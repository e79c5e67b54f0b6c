#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "EventWait.h"
#include "HeldWork.h"
#include "platform/BackgroundResult.h"
#include "platform/BackgroundWork.h"
#include "platform/SignalStack.h"

namespace {

using platform::BackgroundWork;
using namespace std::chrono_literals;

// A body that runs until its cancel flag rises (or the test stops making
// progress, blocked on the body) and records what it saw. Counts the bodies
// still inside.
struct CancellableBody {
    std::atomic<int> running{0};
    std::atomic<int> sawCancel{0};

    BackgroundWork::Body body() {
        return [this](const BackgroundWork::CancelFlag& cancelled) {
            ++running;
            if (testing_support::holdUntil([&] { return cancelled.load(); })) ++sawCancel;
            --running;
        };
    }
};

// Waits until predicate() holds, while the work it waits on progresses.
template <typename Predicate>
::testing::AssertionResult eventually(Predicate predicate) {
    return testing_support::waitUntilWithoutEvents(predicate);
}

TEST(BackgroundWork, CancelRaisesTheFlagTheBodySees) {
    BackgroundWork owner;
    CancellableBody work;
    BackgroundWork::Handle handle = owner.start(QStringLiteral("cancel"), work.body());
    ASSERT_TRUE(eventually([&] { return work.running == 1; }));
    EXPECT_FALSE(handle.finished());
    handle.cancel();  // returns at once; the body ends by itself
    ASSERT_TRUE(eventually([&] { return handle.finished(); }));
    EXPECT_EQ(work.sawCancel, 1);
}

TEST(BackgroundWork, WaitJoinsWithoutCancelling) {
    BackgroundWork owner;
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};
    BackgroundWork::Handle handle =
        owner.start(QStringLiteral("wait"), [&](const BackgroundWork::CancelFlag& cancelled) {
            while (!release && !cancelled) std::this_thread::sleep_for(1ms);
            sawCancel = cancelled.load();
        });
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        release = true;
    });
    handle.wait();
    releaser.join();
    EXPECT_TRUE(handle.finished());
    EXPECT_FALSE(sawCancel);
}

TEST(BackgroundWork, DroppingTheHandleCancelsAndJoins) {
    BackgroundWork owner;
    CancellableBody work;
    {
        BackgroundWork::Handle handle = owner.start(QStringLiteral("drop"), work.body());
        ASSERT_TRUE(eventually([&] { return work.running == 1; }));
    }
    // Joined by the handle's destructor: the body has returned already.
    EXPECT_EQ(work.running, 0);
    EXPECT_EQ(work.sawCancel, 1);
}

// Letting go of work does not wait for it, however long it still runs:
// the flag is up at once, and the owner joins the thread in the end.
TEST(BackgroundWork, AbandoningCancelsWithoutWaitingAndTheOwnerJoinsLater) {
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> checked{false};
    // Lets the body end once the test has looked, or when the wait gives up
    // because abandon() waits for it (which the test then sees).
    std::thread releaser([&] {
        eventually([&] { return checked.load(); });
        release = true;
    });
    {
        BackgroundWork owner;
        BackgroundWork::Handle handle =
            owner.start(QStringLiteral("abandoned"), [&](const BackgroundWork::CancelFlag& cancelled) {
                while (!cancelled) std::this_thread::sleep_for(1ms);
                sawCancel = true;
                while (!release) std::this_thread::sleep_for(1ms);
                returned = true;
            });
        handle.abandon();
        EXPECT_FALSE(handle.isValid());
        EXPECT_TRUE(eventually([&] { return sawCancel.load(); }));
        EXPECT_FALSE(returned);  // still running: abandon() did not join it
        EXPECT_EQ(owner.unjoinedCount(), 1);
        checked = true;
    }
    EXPECT_TRUE(returned);  // joined by the owner's end
    releaser.join();
}

TEST(BackgroundWork, AssigningOverAHandleCancelsAndJoinsItsWork) {
    BackgroundWork owner;
    CancellableBody first;
    CancellableBody second;
    BackgroundWork::Handle handle = owner.start(QStringLiteral("first"), first.body());
    ASSERT_TRUE(eventually([&] { return first.running == 1; }));
    handle = owner.start(QStringLiteral("second"), second.body());
    EXPECT_EQ(first.running, 0);
    EXPECT_EQ(first.sawCancel, 1);
    handle.cancelAndWait();
    EXPECT_EQ(second.sawCancel, 1);
}

TEST(BackgroundWork, TheOwnersDestructionCancelsAndJoinsEveryPiece) {
    CancellableBody work;
    // Handles kept beyond the owner, as a long-lived sender keeps its own.
    std::vector<BackgroundWork::Handle> kept(4);
    {
        BackgroundWork owner;
        for (BackgroundWork::Handle& handle : kept) handle = owner.start(QStringLiteral("kept"), work.body());
        ASSERT_TRUE(eventually([&] { return work.running == 4; }));
    }
    EXPECT_EQ(work.running, 0);
    EXPECT_EQ(work.sawCancel, 4);
    for (const BackgroundWork::Handle& handle : kept) EXPECT_TRUE(handle.finished());
}

TEST(BackgroundWork, FinishedWorkIsReapedByTheNextStart) {
    BackgroundWork owner;
    for (int i = 0; i < 5; ++i) {
        BackgroundWork::Handle handle = owner.start(QStringLiteral("short"), [](const auto&) {});
        handle.wait();
    }
    EXPECT_EQ(owner.unjoinedCount(), 1);  // the last one, not yet reaped
    CancellableBody work;
    BackgroundWork::Handle running = owner.start(QStringLiteral("long"), work.body());
    EXPECT_EQ(owner.unjoinedCount(), 1);  // only the one still running
    running.cancelAndWait();
}

TEST(BackgroundWork, TheLatestOwnerIsTheInstalledOneUntilItGoes) {
    BackgroundWork& outer = BackgroundWork::owner();  // the test main's
    {
        BackgroundWork inner;
        EXPECT_EQ(&BackgroundWork::owner(), &inner);
    }
    EXPECT_EQ(&BackgroundWork::owner(), &outer);
}

TEST(BackgroundWork, EachThreadHasItsOwnSignalStack) {
    BackgroundWork owner;
    std::vector<BackgroundWork::Handle> handles;
    std::vector<stack_t> seen(2);
    std::atomic<int> arrived{0};
    for (stack_t& stack : seen) {
        handles.push_back(owner.start(QStringLiteral("stack check"), [&stack, &arrived](const auto&) {
            ::sigaltstack(nullptr, &stack);
            // Both threads live at once, so their stacks cannot share memory.
            ++arrived;
            eventually([&] { return arrived.load() == 2; });
        }));
    }
    for (auto& handle : handles) handle.wait();
    for (const stack_t& stack : seen) {
        EXPECT_EQ(stack.ss_flags & SS_DISABLE, 0);
        EXPECT_EQ(stack.ss_size, platform::SignalStack::kBytes);
    }
    EXPECT_NE(seen[0].ss_sp, seen[1].ss_sp);
}

// Work that gives 42 once `release` is raised, saying so in `returned`.
auto heldWork(std::atomic<bool>& release, std::atomic<bool>& returned) {
    return [&release, &returned](const BackgroundWork::CancelFlag&) {
        while (!release) std::this_thread::sleep_for(1ms);
        returned = true;
        return 42;
    };
}

// Keeps what was delivered, and on which thread.
auto recordDelivery(int& delivered, Qt::HANDLE& deliveredOn) {
    return [&delivered, &deliveredOn](int result) {
        delivered = result;
        deliveredOn = QThread::currentThreadId();
    };
}

// A result reaches the receiver on its own thread, and only while both the
// work and the receiver are still wanted.
TEST(BackgroundResult, DeliversOnTheReceiversThreadUnlessCancelledOrGone) {
    BackgroundWork owner;
    const struct {
        const char* name;
        bool cancel;
        bool dropReceiver;
        bool delivered;
    } cases[] = {{"kept", false, false, true},
                 {"cancelled", true, false, false},
                 {"receiver gone", false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto receiver = std::make_unique<QObject>();
        std::atomic<bool> release{false};
        std::atomic<bool> returned{false};
        int delivered = 0;
        Qt::HANDLE deliveredOn = nullptr;
        BackgroundWork::Handle handle =
            platform::startForReceiver(QStringLiteral("result"), receiver.get(), heldWork(release, returned),
                                       recordDelivery(delivered, deliveredOn));
        if (c.cancel) handle.cancel();
        if (c.dropReceiver) receiver.reset();
        release = true;
        handle.wait();
        ASSERT_TRUE(returned);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(delivered == 42, c.delivered);
        if (c.delivered) {
            EXPECT_EQ(deliveredOn, QThread::currentThreadId());
        }
    }
}

// Through a door, a result reaches the receiver only while the door is open
// when it is posted and still when it arrives; a receiver that closed its
// door may go while the work still runs.
TEST(BackgroundResult, ADoorDeliversOnlyWhileOpen) {
    BackgroundWork owner;
    enum class Close { Never, BeforePosting, BeforeArrival, AndGo };
    const struct {
        const char* name;
        Close close;
        bool delivered;
    } cases[] = {{"open", Close::Never, true},
                 {"closed before posting", Close::BeforePosting, false},
                 {"closed before arrival", Close::BeforeArrival, false},
                 {"closed, receiver gone", Close::AndGo, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto receiver = std::make_unique<QObject>();
        auto door = std::make_shared<platform::ResultDoor>(receiver.get());
        std::atomic<bool> release{false};
        std::atomic<bool> returned{false};
        int delivered = 0;
        Qt::HANDLE deliveredOn = nullptr;
        BackgroundWork::Handle handle =
            platform::startForDoor(QStringLiteral("door"), door, heldWork(release, returned),
                                   recordDelivery(delivered, deliveredOn));
        if (c.close == Close::BeforePosting || c.close == Close::AndGo) door->close();
        if (c.close == Close::AndGo) receiver.reset();
        release = true;
        handle.wait();
        ASSERT_TRUE(returned);
        if (c.close == Close::BeforeArrival) door->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(delivered == 42, c.delivered);
        if (c.delivered) {
            EXPECT_EQ(deliveredOn, QThread::currentThreadId());
        }
    }
}

}  // namespace

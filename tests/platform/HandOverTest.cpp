#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <atomic>

#include "platform/BackgroundResult.h"
#include "platform/BackgroundWork.h"
#include "support/EventWait.h"

namespace {

using platform::BackgroundWork;

// A call the work posts to the main thread comes after what the work wrote
// before posting it, also as ThreadSanitizer sees the two threads: the
// variable both write is plain on purpose. Built with
// QUORVANE_PLANT_TSAN_RACE the work writes after posting instead, a race
// the ThreadSanitizer run must report (a suppression hiding it would show).
TEST(HandOver, AQueuedCallComesAfterWhatTheWorkWroteBeforePostingIt) {
    BackgroundWork owner;
    QObject receiver;
    int written = 0;
    std::atomic<bool> called{false};
    BackgroundWork::Handle handle =
        owner.start(QStringLiteral("hand-over"), [&](const BackgroundWork::CancelFlag&) {
            const auto call = [&] {
                written = written * 10 + 2;
                called = true;
            };
#ifdef QUORVANE_PLANT_TSAN_RACE
            platform::postTo(&receiver, call);
            written = 1;
#else
            written = 1;
            platform::postTo(&receiver, call);
#endif
        });
    // Delivered here rather than by the event loop, whose wake-up (a write to
    // an eventfd, which the sanitizer sees) would order the two threads by
    // itself and hide a hand-over that does not.
    ASSERT_TRUE(testing_support::waitUntilWithoutEvents([&] {
        QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
        return called.load();
    })) << "the queued call never came";
    handle.wait();
#ifndef QUORVANE_PLANT_TSAN_RACE
    EXPECT_EQ(written, 12);
#endif
}

}  // namespace

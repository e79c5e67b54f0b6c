// The order writes take the write lock in: a small write is not queued
// behind large ones, and large ones take turns in the order they came.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventWait.h"
#include "WriteTurns.h"

namespace standin_test {
namespace {

using standin::WriteTurns;

class WriteTurnsTest : public ::testing::Test {
protected:
    // Starts a write of the given size that notes its name once it holds
    // the write lock, with whether a large write had its turn then.
    void startWrite(const std::string& name, WriteTurns::Size size) {
        writes.emplace_back([this, name, size] {
            WriteTurns::Turn turn(turns, size);
            std::lock_guard lock(notesMutex);
            order.push_back(name);
            largeUnderWayFor.push_back(turns.largeUnderWay());
        });
    }

    ::testing::AssertionResult waitUntil(const std::string& what, const std::function<bool()>& done) {
        return testing_support::waitFor(what, done, testing_support::kEventWaitMs,
                                        [] { return std::string(); });
    }

    void finish() {
        for (auto& write : writes) write.join();
        writes.clear();
    }

    std::mutex writeLock;
    WriteTurns turns{writeLock};
    std::vector<std::thread> writes;
    std::mutex notesMutex;
    std::vector<std::string> order;
    std::vector<bool> largeUnderWayFor;
};

TEST_F(WriteTurnsTest, ASmallWriteGoesBeforeLargeOnesThatHaveNotBegun) {
    std::unique_lock other(writeLock);  // a write of another kind under way
    startWrite("small", WriteTurns::Size::Small);
    ASSERT_TRUE(waitUntil("the small write waits", [this] { return turns.smallPending() == 1; }));
    startWrite("first large", WriteTurns::Size::Large);
    ASSERT_TRUE(waitUntil("the first large write asks", [this] { return turns.largeAsked() == 1; }));
    startWrite("second large", WriteTurns::Size::Large);
    ASSERT_TRUE(waitUntil("the second large write asks", [this] { return turns.largeAsked() == 2; }));
    other.unlock();
    finish();
    EXPECT_EQ(order, (std::vector<std::string>{"small", "first large", "second large"}));
    // No large write had even its turn while the small one waited or wrote.
    ASSERT_FALSE(largeUnderWayFor.empty());
    EXPECT_FALSE(largeUnderWayFor[0]);
}

}  // namespace
}  // namespace standin_test

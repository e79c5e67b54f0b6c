// The write-ahead log emptied beside the writes and reads of the database,
// without any write waiting for a read.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EventWait.h"
#include "LogKeeper.h"
#include "SqliteDb.h"
#include "SqliteReaders.h"
#include "TreeStore.h"

namespace standin {
namespace {

constexpr int kWrites = 8;  // of 1 MiB each, past the pages the log may keep
// Far longer than a write of 1 MiB takes (milliseconds), and less than
// half the database connection's own busy wait.
constexpr int kLongestWriteMs = 2500;

class LogKeeperTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    std::string file() const { return (folder.path() + "/standin.sqlite").toStdString(); }
    qint64 logBytes() const { return QFileInfo(QString::fromStdString(file() + "-wal")).size(); }

    void writeMegabytes() {
        for (int i = 0; i < kWrites; ++i)
            tree.put({"members", "writer", "k" + std::to_string(i)}, std::string(1024 * 1024, 'w'));
    }

    ::testing::AssertionResult logEmptied() {
        return testing_support::waitFor(
            "the log emptied", [this] { return logBytes() == 0; }, testing_support::kEventWaitMs,
            [this] { return "the log holds " + std::to_string(logBytes()) + " bytes"; });
    }

    QTemporaryDir folder;
    SqliteDb db{file()};
    SqliteReaders readers{file(), TreeStore::kConcurrentReads, TreeStore::kKeptForSmallReads};
    TreeStore tree{db, readers, 100 * 1024 * 1024};
    LogKeeper keeper{db, readers};
};

// A read still on a state from before the writes keeps the log from
// starting afresh, and the writes go on all the same, though the writer
// would wait as long as it takes for anything it waited for.
TEST_F(LogKeeperTest, WritesGoOnWhileAnOlderReadStaysOpenAndTheLogIsEmptiedAfterIt) {
    db.exec("PRAGMA busy_timeout = 600000");
    std::unique_ptr<SqliteReaders::Lease> read(
        new SqliteReaders::Lease(readers.acquire(SqliteReaders::Size::Small)));
    read->db().query("SELECT COUNT(*) FROM nodes");
    auto writes = std::async(std::launch::async, [this] { writeMegabytes(); });
    const ::testing::AssertionResult written = testing_support::waitFor(
        "the writes", [&] { return writes.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        testing_support::kEventWaitMs,
        [this] { return "the log holds " + std::to_string(logBytes()) + " bytes"; });
    const qint64 logWhileRead = logBytes();
    read.reset();
    ASSERT_TRUE(written);
    EXPECT_GT(logWhileRead, LogKeeper::kMostLogPages * 4096);
    EXPECT_TRUE(logEmptied());
    EXPECT_EQ(tree.get({"members", "writer", "k0"}), std::string(1024 * 1024, 'w'));
}

// A read still on an older state does not hold up the writes: the
// checkpoint that the read keeps from cutting the log back gives up at
// once, rather than wait for the read holding the write lock that every
// write needs. A checkpoint that waited would hold each write for its
// connection's busy wait (5 s, the database's default), with nothing on
// any processor meanwhile; every write beside the read must come within a
// stall window well below that, counted in the wait's own pace, so a busy
// machine that slows the writes does not fail it.
TEST_F(LogKeeperTest, AnOlderReadDoesNotHoldUpTheWrites) {
    // Every write after this replaces one of the same size.
    writeMegabytes();
    std::unique_ptr<SqliteReaders::Lease> read(
        new SqliteReaders::Lease(readers.acquire(SqliteReaders::Size::Small)));
    read->db().query("SELECT COUNT(*) FROM nodes");
    std::atomic<int> written{0};
    // Twice over, so that the log passes its limit, and the log keeper
    // tries to empty it, more than once while the read is open.
    auto writes = std::async(std::launch::async, [&] {
        for (int i = 0; i < 2 * kWrites; ++i) {
            tree.put({"members", "writer", "k" + std::to_string(i % kWrites)}, std::string(1024 * 1024, 'w'));
            ++written;
        }
    });
    const testing_support::WaitLimits limits{testing_support::kEventWaitMs,
                                             kLongestWriteMs,
                                             {"writes done", [&] { return qint64(written.load()); }}};
    const auto outcome =
        testing_support::waitWhileProgressing([&] { return written == 2 * kWrites; }, limits);
    EXPECT_EQ(outcome.end, testing_support::WaitOutcome::End::Came)
        << testing_support::whyItEnded(outcome, limits) << "; " << outcome.lastCount << " of " << 2 * kWrites
        << " writes done beside the read";
    // With the read gone, a held write goes on at once.
    read.reset();
    writes.wait();
}

// Large reads that overlap without a gap, each over many writes, wait a
// moment for the log to be emptied; without that pause no moment would
// come in which it could start afresh, and it would grow for as long as
// the writes go on.
TEST_F(LogKeeperTest, TheLogIsEmptiedWhileWritesGoOnBesideLargeReadsThatKeepOverlapping) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readerThreads;
    // Each read spans several writes, and they begin at different times,
    // so at no moment have all of them begun after the latest write.
    constexpr auto kReadTime = std::chrono::milliseconds(500);
    constexpr int kReaders = 4;
    for (int i = 0; i < kReaders; ++i) {
        readerThreads.emplace_back([&, i] {
            std::this_thread::sleep_for(kReadTime * i / kReaders);
            while (!stop) {
                auto read = readers.acquire(SqliteReaders::Size::Large);
                read.db().query("SELECT COUNT(*) FROM nodes");
                std::this_thread::sleep_for(kReadTime);
            }
        });
    }
    // Writes go on until the log is seen cut back between two of them.
    constexpr int kMostWrites = 100;
    bool cutBack = false;
    qint64 before = logBytes();
    for (int i = 0; i < kMostWrites && !cutBack; ++i) {
        tree.put({"members", "writer", "k" + std::to_string(i % kWrites)}, std::string(1024 * 1024, 'w'));
        const qint64 after = logBytes();
        cutBack = after < before;
        before = after;
    }
    stop = true;
    for (auto& thread : readerThreads) thread.join();
    EXPECT_TRUE(cutBack);
}

}  // namespace
}  // namespace standin

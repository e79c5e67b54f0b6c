// Reads on the stand-in's read connections, in the database on its own:
// none of them needs the write lock, and small ones never wait for large
// ones.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "Accounts.h"
#include "EventWait.h"
#include "SqliteDb.h"
#include "SqliteReaders.h"
#include "TreeStore.h"

namespace standin {
namespace {

template <typename Result>
bool ready(const std::future<Result>& result) {
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// More values than a small read may hold.
Json manyValues(std::int64_t count) {
    Json record = Json::object();
    for (std::int64_t i = 0; i < count; ++i) record["k" + std::to_string(i)] = "1";
    return record;
}

class ReadsBesideWritesTest : public ::testing::Test {
public:
    bool tokenIsValid() { return accounts.checkIdToken(member.idToken).state == TokenState::Valid; }
    bool ownRecordReads() { return tree.get({"members", member.localId}) == Json{{"user", "me"}}; }
    bool allSessionsReads() { return tree.get({"sessions"}).size() == 1; }

protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        member = accounts.signUpAnonymous();
        tree.put({"members", member.localId}, Json{{"user", "me"}});
        tree.put({"sessions", "2026-12-14", "09:00:00", "members", "filler"},
                 manyValues(TreeStore::kSmallReadRows + 1));
    }

    std::string file() const { return (folder.path() + "/standin.sqlite").toStdString(); }

    QTemporaryDir folder;
    SqliteDb db{file()};
    SqliteReaders readers{file(), TreeStore::kConcurrentReads, TreeStore::kKeptForSmallReads};
    Accounts accounts{db, readers, 3600, kPasswordIterations};
    TreeStore tree{db, readers, 100 * 1024 * 1024};
    IssuedTokens member;
};

struct ReadCase {
    const char* name;
    bool (ReadsBesideWritesTest::*read)();
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReads[] = {
    {"TokenCheck", &ReadsBesideWritesTest::tokenIsValid},
    {"OneRecord", &ReadsBesideWritesTest::ownRecordReads},
    {"AllOfSessions", &ReadsBesideWritesTest::allSessionsReads},
};

class ReadBesideAWriteTest : public ReadsBesideWritesTest, public ::testing::WithParamInterface<ReadCase> {};

// Every database request checks its token, so a check that took the write
// lock would make every read wait for whatever a write is doing.
TEST_P(ReadBesideAWriteTest, NeedsNothingTheWriteLockHolds) {
    std::unique_lock writing(db.mutex());
    auto read = std::async(std::launch::async, [this] { return (this->*GetParam().read)(); });
    const bool done = static_cast<bool>(testing_support::waitUntilWithoutEvents([&] { return ready(read); }));
    writing.unlock();
    ASSERT_TRUE(done);
    EXPECT_TRUE(read.get());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBesideAWriteTest, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

// With as many large reads under way as may run at once, a token check and
// a read of one record still go at once, while another large read waits.
TEST_F(ReadsBesideWritesTest, SmallReadsDoNotWaitBehindLargeOnes) {
    std::vector<std::unique_ptr<SqliteReaders::Lease>> large;
    for (size_t i = 0; i < TreeStore::kConcurrentReads; ++i) {
        large.emplace_back(new SqliteReaders::Lease(readers.acquire(SqliteReaders::Size::Large)));
    }
    auto whole = std::async(std::launch::async, [this] { return allSessionsReads(); });
    const bool wholeWaits = testing_support::waitFor(
        "the read of all /sessions waiting for its turn", [this] { return readers.largeReadsWaiting() == 1; },
        testing_support::kEventWaitMs, [] { return std::string(); });
    auto token = std::async(std::launch::async, [this] { return tokenIsValid(); });
    auto record = std::async(std::launch::async, [this] { return ownRecordReads(); });
    const bool smallDone = static_cast<bool>(
        testing_support::waitUntilWithoutEvents([&] { return ready(token) && ready(record); }));
    large.pop_back();
    EXPECT_TRUE(wholeWaits);
    ASSERT_TRUE(smallDone);
    EXPECT_TRUE(token.get());
    EXPECT_TRUE(record.get());
    ASSERT_TRUE(testing_support::waitUntilWithoutEvents([&] { return ready(whole); }));
    EXPECT_TRUE(whole.get());
}

// Large reads that wait get their turns in the order they came, so none is
// passed over for ever by others that keep coming.
TEST_F(ReadsBesideWritesTest, LargeReadsTakeTheirTurnsInTheOrderTheyCame) {
    // All but one of the large reads' connections stay taken, so the
    // waiting reads go one at a time.
    std::vector<std::unique_ptr<SqliteReaders::Lease>> held;
    for (size_t i = 0; i < TreeStore::kConcurrentReads; ++i) {
        held.emplace_back(new SqliteReaders::Lease(readers.acquire(SqliteReaders::Size::Large)));
    }
    constexpr int kWaiting = 6;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread> waiting;
    bool allQueued = true;
    for (int i = 0; i < kWaiting && allQueued; ++i) {
        waiting.emplace_back([&, i] {
            auto lease = readers.acquire(SqliteReaders::Size::Large);
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
        allQueued = testing_support::waitFor(
            "read " + std::to_string(i) + " waiting",
            [&] { return readers.largeReadsWaiting() == static_cast<size_t>(i + 1); },
            testing_support::kEventWaitMs, [] { return std::string(); });
    }
    // One connection comes free; the reads take it one after the other.
    held.resize(allQueued ? held.size() - 1 : 0);
    for (auto& thread : waiting) thread.join();
    ASSERT_TRUE(allQueued);
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace standin

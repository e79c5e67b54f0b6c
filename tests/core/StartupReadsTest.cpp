// The start-up reads begin only for an account stored in the preferences,
// and ask for that account's data.
#include <gtest/gtest.h>

#include <QDir>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "FakeClock.h"
#include "TempDataHome.h"
#include "TestHttpServer.h"
#include "core/AppSettings.h"
#include "core/StartupReads.h"
#include "kits/ReadAhead.h"
#include "prefs/NamedStrings.h"

namespace {

using namespace std::chrono_literals;

// A database on loopback that records the targets of the GETs it gets.
class RecordingDatabase {
public:
    // qgetenv gives an empty value both for an unset and for an empty variable, so a separate flag
    // tells the destructor whether to restore or to unset.
    RecordingDatabase() : previous_(qgetenv(kName)), hadPrevious_(qEnvironmentVariableIsSet(kName)) {
        // The handler runs on the server's own thread, hence the lock. It is registered before
        // start(), whose port number then goes into the variable.
        http_.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const std::lock_guard lock(mutex_);
            targets_.insert(request.target);
            response.set_content("null", "application/json");
        });
        qputenv(kName, "http://127.0.0.1:" + QByteArray::number(http_.start()));
    }
    ~RecordingDatabase() {
        // Reads still under way use http_, which is destroyed only after this body, so they are
        // stopped first.
        kits::ReadAhead::stopAll();
        if (hadPrevious_)
            qputenv(kName, previous_);
        else
            qunsetenv(kName);
    }

    // The targets seen once count have arrived, or after two seconds.
    std::set<std::string> targets(std::size_t count) {
        // The set holds distinct targets, so a repeated request does not raise the count. On a
        // timeout the caller gets what has arrived, and its comparison then shows what is lacking.
        // A count of 0 returns at once.
        const auto giveUp = std::chrono::steady_clock::now() + 2s;
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (targets_.size() >= count || std::chrono::steady_clock::now() > giveUp) return targets_;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

private:
    static constexpr const char* kName = "QUORVANE_DATABASE_URL";
    QByteArray previous_;
    bool hadPrevious_;
    TestHttpServer http_;
    std::mutex mutex_;
    std::set<std::string> targets_;
};

class StartupReadsTest : public ::testing::Test {
protected:
    // The folder must exist before Save can write there. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    void storePrefs(const QString& userId, const QString& idToken, const QString& refreshToken) {
        QDir().mkpath(home.programFolder());
        NamedStrings prefs;
        prefs.Set(QStringLiteral("userID"), userId);
        prefs.Set(QStringLiteral("userToken"), idToken);
        prefs.Set(QStringLiteral("userRefreshToken"), refreshToken);
        ASSERT_TRUE(prefs.Save(core::prefsFilePath()));
    }

    testing_support::TempDataHome home;
    // Fixes the day that the dated sessions target is built from.
    testing_support::FakeClock clock{QDateTime(QDate(2031, 3, 10), QTime(10, 0), Qt::LocalTime)};
    RecordingDatabase database;
};

TEST_F(StartupReadsTest, TheStoredAccountIsTheOneTheEngineLoads) {
    storePrefs("u1", "id-token", "refresh-token");
    NamedStrings prefs;
    ASSERT_TRUE(prefs.Read(core::prefsFilePath(), false));
    const core::StoredAccount account = core::storedAccount(prefs);
    EXPECT_EQ(account.userId.toStdString(), "u1");
    EXPECT_EQ(account.idToken.toStdString(), "id-token");
    EXPECT_EQ(account.refreshToken.toStdString(), "refresh-token");
}

TEST_F(StartupReadsTest, NothingIsReadAheadWithoutAStoredAccount) {
    EXPECT_FALSE(core::readAheadStartupReads());  // first start: no preferences yet
    storePrefs("u1", "id-token", QString());
    EXPECT_FALSE(core::readAheadStartupReads());  // no refresh token: signs up first
    // targets(0) does not wait, so this pause gives a wrongly started read time to reach the
    // server.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(database.targets(0).empty());
}

TEST_F(StartupReadsTest, AStoredAccountReadsItsOwnDataForToday) {
    storePrefs("u1", "id-token", "refresh-token");
    // Three reads plus one probe target make the four awaited below: the probe may arrive several
    // times but counts once in the set. The date in the last target is the fake clock's day.
    EXPECT_TRUE(core::readAheadStartupReads());
    // The kit's connection probe ("/") comes with each read.
    EXPECT_EQ(database.targets(4),
              (std::set<std::string>{"/", "/sessions/.json?auth=id-token", "/members/u1.json?auth=id-token",
                                     "/sessions/2031-03-10.json?auth=id-token"}));
}

}  // namespace

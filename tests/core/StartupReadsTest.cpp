// The start-up reads begin only for an account stored in the preferences.
#include <gtest/gtest.h>

#include <QDir>

#include "LoopbackSockets.h"
#include "TempDataHome.h"
#include "core/AppSettings.h"
#include "core/StartupReads.h"
#include "kits/ReadAhead.h"
#include "prefs/NamedStrings.h"

namespace {

class StartupReadsTest : public ::testing::Test {
protected:
    void TearDown() override { kits::ReadAhead::stopAll(); }

    void storePrefs(const QString& userId, const QString& idToken, const QString& refreshToken) {
        QDir().mkpath(home.programFolder());
        NamedStrings prefs;
        prefs.Set(QStringLiteral("userID"), userId);
        prefs.Set(QStringLiteral("userToken"), idToken);
        prefs.Set(QStringLiteral("userRefreshToken"), refreshToken);
        ASSERT_TRUE(prefs.Save(core::prefsFilePath()));
    }

    testing_support::TempDataHome home;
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
}

// Points the database where nothing listens: the reads fail at once and
// nothing leaves the machine.
class DeadDatabase {
public:
    DeadDatabase() : previous_(qgetenv(kName)), hadPrevious_(qEnvironmentVariableIsSet(kName)) {
        qputenv(kName, "http://127.0.0.1:" + QByteArray::number(testing_support::unusedLoopbackPort()));
    }
    ~DeadDatabase() {
        kits::ReadAhead::stopAll();
        if (hadPrevious_) qputenv(kName, previous_); else qunsetenv(kName);
    }

private:
    static constexpr const char* kName = "QUORVANE_DATABASE_URL";
    QByteArray previous_;
    bool hadPrevious_;
};

TEST_F(StartupReadsTest, AStoredAccountStartsTheReads) {
    const DeadDatabase database;
    storePrefs("u1", "id-token", "refresh-token");
    EXPECT_TRUE(core::readAheadStartupReads());
}

}  // namespace

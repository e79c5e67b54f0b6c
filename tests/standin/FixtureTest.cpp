// The test fixture itself: the environment it sets and restores.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "kits/ServiceSettings.h"
#include "support/StandinProcess.h"

namespace standin_test {
namespace {

using testing_support::ScopedStandinEnvironment;
using testing_support::StandinProcess;

TEST(FixtureTest, EnvironmentPointsTheServiceSettingsAtTheStandinAndIsRestored) {
    // One variable is set beforehand and another unset, so both kinds of restoring are covered:
    // putting an old value back and removing what was not there.
    qputenv("QUORVANE_DATABASE_URL", "https://db.example.com");
    qunsetenv("QUORVANE_API_KEY");
    StandinProcess standin;
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    {
        ScopedStandinEnvironment environment(standin);
        // Must be read inside this block, because the environment is put back when the scoped
        // object is destroyed at its end.
        const kits::ServiceSettings settings = kits::ServiceSettings::current();
        for (const kits::ServiceEndpoint* endpoint :
             {&settings.identity(), &settings.tokenRefresh(), &settings.database(), &settings.site(),
              &settings.analytics()}) {
            EXPECT_EQ(endpoint->host, "127.0.0.1");
            EXPECT_EQ(endpoint->port, standin.port());
            EXPECT_TRUE(endpoint->tls);
        }
        EXPECT_EQ(settings.caFile(), standin.caFile());
        EXPECT_EQ(settings.webApiKey(), standin.apiKey());
    }
    EXPECT_EQ(qgetenv("QUORVANE_DATABASE_URL"), "https://db.example.com");
    EXPECT_FALSE(qEnvironmentVariableIsSet("QUORVANE_API_KEY"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QUORVANE_CA_FILE"));
    // Removes the test's own value, which would otherwise stay for later tests in the same
    // program.
    qunsetenv("QUORVANE_DATABASE_URL");
}

TEST(FixtureTest, GivenDataFolderAndKeyAreUsedAndStopEndsTheProcess) {
    QTemporaryDir data;
    // The folder object is declared first, so it is deleted only after the process object using it
    // is gone.
    StandinProcess standin(StandinProcess::Config{.dataFolder = data.path(), .apiKey = "OtherKey123"});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    EXPECT_EQ(standin.dataFolder(), data.path());
    EXPECT_EQ(standin.caFile(), data.path() + "/ca.pem");
    EXPECT_EQ(standin.apiKey(), "OtherKey123");
    EXPECT_TRUE(QFile::exists(standin.caFile()));
    EXPECT_EQ(standin.baseUrl(), QStringLiteral("https://127.0.0.1:%1").arg(standin.port()));
    standin.stop();
    EXPECT_FALSE(standin.isRunning());
}

}  // namespace
}  // namespace standin_test

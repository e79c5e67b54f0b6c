/*
 * Checks what AnalyticsSettings::fromEnvironment() returns with its three variables absent, set or
 * blank. Each test puts its ScopedVariable objects in place before reading the settings, since the
 * environment is read during that call.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <optional>

#include "ScopedVariable.h"
#include "analytics/AnalyticsSettings.h"

using namespace analytics;

namespace {

using testing_support::ScopedVariable;

}  // namespace

TEST(AnalyticsSettings, DefaultsToTheProductionCollector) {
    // Takes the variables out first, so that values from the shell running the tests cannot hide
    // the defaults.
    ScopedVariable url("QUORVANE_ANALYTICS_URL", std::nullopt);
    ScopedVariable ca("QUORVANE_CA_FILE", std::nullopt);
    ScopedVariable tid("QUORVANE_ANALYTICS_TID", std::nullopt);

    const AnalyticsSettings settings = AnalyticsSettings::fromEnvironment();
    EXPECT_EQ(settings.collectUrl, "https://www.google-analytics.com:443/collect");
    EXPECT_EQ(settings.caFile, "");
    EXPECT_EQ(settings.trackingId, "UA-64059817-2");
    EXPECT_GT(settings.connectTimeoutMs, 0);
    EXPECT_GT(settings.transferTimeoutMs, 0);
}

TEST(AnalyticsSettings, EnvironmentOverrides) {
    // The variable holds only scheme, host and port; "/collect" is added to it.
    ScopedVariable url("QUORVANE_ANALYTICS_URL", QByteArray("https://127.0.0.1:8443"));
    ScopedVariable ca("QUORVANE_CA_FILE", QByteArray("/tmp/ca.pem"));
    ScopedVariable tid("QUORVANE_ANALYTICS_TID", QByteArray("UA-1-1"));

    const AnalyticsSettings settings = AnalyticsSettings::fromEnvironment();
    EXPECT_EQ(settings.collectUrl, "https://127.0.0.1:8443/collect");
    EXPECT_EQ(settings.caFile, "/tmp/ca.pem");
    EXPECT_EQ(settings.trackingId, "UA-1-1");
}

TEST(AnalyticsSettings, BlankTrackingIdKeepsTheDefault) {
    // Two spaces count as no id, so the default remains.
    ScopedVariable tid("QUORVANE_ANALYTICS_TID", QByteArray("  "));
    EXPECT_EQ(AnalyticsSettings::fromEnvironment().trackingId, "UA-64059817-2");
}

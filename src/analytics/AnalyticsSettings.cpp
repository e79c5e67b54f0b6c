/*
 * Assembles the sender's settings from the shared service settings and one environment variable,
 * leaving both timeouts at their defaults.
 */
#include "analytics/AnalyticsSettings.h"

#include "kits/ServiceSettings.h"

namespace analytics {

namespace {

// The analytics property the program's hits are filed under.
constexpr char kDefaultTrackingId[] = "UA-64059817-2";

}  // namespace

AnalyticsSettings AnalyticsSettings::fromEnvironment() {
    const kits::ServiceSettings services = kits::ServiceSettings::current();
    AnalyticsSettings settings;
    settings.collectUrl = services.analytics().url() + QStringLiteral("/collect");
    settings.caFile = services.caFile();
    // Trimming makes a variable holding just blanks count as unset, so the default id applies.
    const QString trackingId = qEnvironmentVariable("QUORVANE_ANALYTICS_TID").trimmed();
    settings.trackingId = trackingId.isEmpty() ? QString::fromLatin1(kDefaultTrackingId) : trackingId;
    return settings;
}

}  // namespace analytics

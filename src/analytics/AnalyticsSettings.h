#pragma once

#include <QString>

namespace analytics {

// Where and how the analytics sender posts its hits.
struct AnalyticsSettings {
    // Full address of the collection endpoint, "https://host:port/collect".
    QString collectUrl;
    // CA bundle used to verify the collection host; empty means the system store.
    QString caFile;
    // The analytics property every hit is filed under.
    QString trackingId;
    // Posts are fire-and-forget; these bound how long a dead host can keep one alive.
    long connectTimeoutMs = 5000;
    long transferTimeoutMs = 15000;

    // The program's settings: the collection address and CA file of the
    // service settings, and QUORVANE_ANALYTICS_TID for the property id.
    static AnalyticsSettings fromEnvironment();
};

}  // namespace analytics

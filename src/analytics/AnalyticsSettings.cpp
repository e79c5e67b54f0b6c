#include "analytics/AnalyticsSettings.h"

AnalyticsSettings AnalyticsSettings::fromEnvironment() { return {}; }

/*
 * Reads the feed updater's settings from environment variables, where an unset one gives an empty
 * string, and names its configuration folder. Surrounding blanks are trimmed except in appname.
 */
#include "feedupdater/FeedSettings.h"

#include <QDir>
#include <QStandardPaths>

namespace feedupdater {

FeedSettings FeedSettings::fromEnvironment() {
    FeedSettings settings;
    settings.URL = qEnvironmentVariable("QUORVANE_FEED_URL").trimmed();
    settings.appname = qEnvironmentVariable("QUORVANE_FEED_APPNAME");
    settings.domainName = qEnvironmentVariable("QUORVANE_FEED_PROBE_HOST").trimmed();
    settings.regkeyname = qEnvironmentVariable("QUORVANE_FEED_REGKEY").trimmed();
    return settings;
}

// Only composes the path; the folder is not created here.
QString configFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("vlQuorvane"));
}

}  // namespace feedupdater

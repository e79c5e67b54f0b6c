#pragma once

#include <QString>

namespace feedupdater {

// What the feed check is pointed at. Each comes from its QUORVANE_FEED_*
// setting and is empty when that is unset; the check then behaves as with an
// empty configuration (the probe finds no connection).
struct FeedSettings {
    QString URL;         // QUORVANE_FEED_URL: the release feed
    QString appname;     // QUORVANE_FEED_APPNAME: the program's name as the member sees it
    QString domainName;  // QUORVANE_FEED_PROBE_HOST: host whose lookup means "online"
    QString regkeyname;  // QUORVANE_FEED_REGKEY: key under which LastUpdateVersion is kept

    static FeedSettings fromEnvironment();
};

// The program's config folder: $XDG_CONFIG_HOME (or ~/.config) / vlQuorvane.
QString configFolder();

}  // namespace feedupdater

/*
 * Builds the addresses of two fixed pages from an endpoint's host, port and TLS setting.
 */
#include "ui/main/HelpAddress.h"

#include "kits/ServiceSettings.h"

namespace mainwindow {
namespace {

QUrl onSite(const kits::ServiceEndpoint& site, const QString& path) {
    QUrl url;
    url.setScheme(site.tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(site.host);
    // A default port is left out: TLS on 443 adds none, TLS on 8443 gives host:8443.
    if (site.port != (site.tls ? 443 : 80)) url.setPort(site.port);
    url.setPath(path);
    return url;
}

}  // namespace

QUrl helpPageUrl(const kits::ServiceEndpoint& site) {
    return onSite(site, QStringLiteral("/content/quorvane/sidebar.php"));
}

QUrl productPageUrl(const kits::ServiceEndpoint& site) {
    return onSite(site, QStringLiteral("/software/timer.php"));
}

}  // namespace mainwindow

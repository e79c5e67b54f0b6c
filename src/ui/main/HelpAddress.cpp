#include "ui/main/HelpAddress.h"

#include "kits/ServiceSettings.h"

namespace mainwindow {
namespace {

QUrl onSite(const kits::ServiceEndpoint& site, const QString& path) {
    QUrl url;
    url.setScheme(site.tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(site.host);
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

bool pageAddressAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

}  // namespace mainwindow

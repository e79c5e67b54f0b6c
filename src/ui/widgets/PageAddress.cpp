/*
 * Decides which addresses a page and its resources may be fetched from. resourceAddress() builds
 * on the other checks: it resolves a name, then lets it through only if sameSite() and
 * pageAddressAllowed() both agree.
 */
#include "ui/widgets/PageAddress.h"

namespace ui {
namespace {

// An explicit default port equals a missing one: https with port 443 and https with none are the
// same site.
int portOf(const QUrl& url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

}  // namespace

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool pageAddressAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

bool sameSite(const QUrl& a, const QUrl& b) {
    return a.isValid() && b.isValid() && isWebAddress(a) &&
           a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

QUrl resourceAddress(const QUrl& name, const QUrl& base, const QUrl& site) {
    if (!name.isValid()) return {};
    QUrl address = name;
    if (name.isRelative()) {
        if (!isWebAddress(base)) return {};
        address = base.resolved(name);
    }
    address = address.adjusted(QUrl::RemoveFragment);
    // Checked after resolving, because a relative name that starts with two slashes brings its own
    // host and can leave the base's site.
    if (!sameSite(address, site) || !pageAddressAllowed(address)) return {};
    return address;
}

}  // namespace ui

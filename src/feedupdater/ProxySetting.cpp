/*
 * Turns a proxy setting, from the environment or handed in, into the address and port of a carrier
 * and from there into one option text. The setting's text is split into server entries, and each
 * entry fills only the fields it names, so defaults or earlier values remain.
 */
#include "feedupdater/ProxySetting.h"

#include <QStringList>
#include <cmath>

#include "feedupdater/LeadingNumber.h"

namespace feedupdater {
namespace {

// The leading number of text cut toward zero; 0 when there is none or
// when it would not fit an int.
int leadingPort(const QString& text) {
    const std::optional<double> value = leadingNumber(text);
    // The bounds are tested before the cast, which is undefined for a value outside int. The lower
    // one is -2147483649 because -2147483648.5 still cuts to a value that fits.
    if (!value || !std::isfinite(*value) || *value >= 2147483648.0 || *value <= -2147483649.0) return 0;
    return static_cast<int>(std::trunc(*value));
}

}  // namespace

void SetSocketProxyWindows(UpdateHTTPSocket& carrier, const QString& entry) {
    const qsizetype firstColon = entry.indexOf(QLatin1Char(':'));
    const QString host = firstColon < 0 ? entry : entry.left(firstColon);
    int port = 0;
    if (firstColon >= 0) {
        const qsizetype secondColon = entry.indexOf(QLatin1Char(':'), firstColon + 1);
        // The port text ends at a second colon: "box:8080:9" gives host "box" and port 8080.
        const QString portText = secondColon < 0 ? entry.mid(firstColon + 1)
                                                 : entry.mid(firstColon + 1, secondColon - firstColon - 1);
        port = leadingPort(portText);
    }
    if (!host.isEmpty()) carrier.HTTPProxyAddress = host;
    // A port that is missing, zero or negative leaves the carrier's port as it was.
    if (port >= 1) carrier.HTTPProxyPort = port;
}

void SetSocketProxyWindows(UpdateHTTPSocket& carrier, const ProxySetting& setting) {
    if (!setting.UsingProxy) return;
    const QString& text = setting.Proxy;
    if (text.isEmpty()) return;
    const QStringList items = text.split(QLatin1Char(' '));
    if (items.size() == 1) {
        SetSocketProxyWindows(carrier, text);
        return;
    }
    for (const QString& item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0) continue;  // no scheme (also an empty item)
        // Only "http" items count. "http=a:80 ftp=b:21" gives a and 80, and a later "http" item
        // overwrites an earlier one.
        if (item.left(equals).compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) continue;
        SetSocketProxyWindows(carrier, item.mid(equals + 1));
    }
}

QString proxyOption(const UpdateHTTPSocket& carrier) {
    if (carrier.HTTPProxyAddress.isEmpty()) return {};
    if (carrier.HTTPProxyPort < 1) return carrier.HTTPProxyAddress;
    return carrier.HTTPProxyAddress + QLatin1Char(':') + QString::number(carrier.HTTPProxyPort);
}

ProxySetting environmentProxySetting() {
    QString value;
    // The first variable that is not blank wins, so the lower-case https name comes before the
    // others.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty()) break;
    }
    if (value.isEmpty()) return {};
    const qsizetype scheme = value.indexOf(QLatin1String("://"));
    if (scheme >= 0) value = value.mid(scheme + 3);
    const qsizetype slash = value.indexOf(QLatin1Char('/'));
    if (slash >= 0) value.truncate(slash);
    // Searched from the end, so the cut falls after the last "@": "user:p@q@box:3128" becomes
    // "box:3128".
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) value = value.mid(at + 1);
    // One server entry: a blank would make the parser read scheme items.
    value.remove(QLatin1Char(' '));
    return ProxySetting{!value.isEmpty(), value};
}

}  // namespace feedupdater

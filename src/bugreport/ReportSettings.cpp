/*
 * Works out the report address, the probe hosts and the automatic send's delay from environment
 * variables with built-in defaults. The variables are read anew on each call, and nothing is
 * cached. An unset or blank variable gives the default silently, while a rejected value is logged
 * as well.
 */
#include "bugreport/ReportSettings.h"

#include "core/AppSettings.h"
#include "kits/NetworkPolicy.h"
#include "kits/ServiceSettings.h"
#include "platform/DebugLog.h"

namespace BugReporter::ReportSettings {
namespace {

const char* const kProbeHosts =
    "www.google.com,www.wikipedia.org,www.apple.com,www.microsoft.com,www.amazon.com";

void reject(const char* name, const QString& why) {
    platform::debugLog(QLatin1String(name) + QStringLiteral(" ignored: ") + why);
}

}  // namespace

QUrl uploadUrl() {
    QString base = core::makerWebsite();
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_REPORT_URL").trimmed();
    if (!fromEnvironment.isEmpty()) {
        kits::ServiceEndpoint endpoint;
        QString why;
        // The value must first parse as an endpoint and then pass the address policy. Failing
        // either leaves base at the maker's website.
        if (!kits::ServiceSettings::parseUrl(fromEnvironment, endpoint, &why)) {
            reject("QUORVANE_REPORT_URL", why);
        } else if (!kits::addressAllowed(QUrl(endpoint.url()))) {
            reject("QUORVANE_REPORT_URL", QStringLiteral("plain http only to this computer"));
        } else {
            base = endpoint.url();
        }
    }
    QUrl url(base);
    // Replaces whatever path base has.
    url.setPath(QStringLiteral("/bugreporter.php"));
    return url;
}

QStringList probeHosts() {
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_REPORT_PROBE_HOSTS").trimmed();
    QStringList hosts;
    for (const QString& host : fromEnvironment.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!host.trimmed().isEmpty()) hosts << host.trimmed();
    }
    // Blank items were dropped before counting, so "a,,b" counts as two hosts and the whole list
    // is refused; it is not topped up from the defaults.
    if (!fromEnvironment.isEmpty() && hosts.size() != 5)
        reject("QUORVANE_REPORT_PROBE_HOSTS", QStringLiteral("five comma-separated host names are needed"));
    if (hosts.size() != 5) hosts = QString::fromLatin1(kProbeHosts).split(QLatin1Char(','));
    return hosts;
}

int autoSendMs() {
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_REPORT_AUTOSEND_MS").trimmed();
    if (fromEnvironment.isEmpty()) return kAutoSendMs;
    bool ok = false;
    const int ms = fromEnvironment.toInt(&ok);
    // toInt also clears ok when the number overflows an int.
    if (ok && ms > 0) return ms;
    reject("QUORVANE_REPORT_AUTOSEND_MS", QStringLiteral("not a positive number of milliseconds"));
    return kAutoSendMs;
}

}  // namespace BugReporter::ReportSettings

/*
 * Builds the service addresses and credentials from constants and environment variables. Constants
 * and URL overrides both go through parseUrl(), so they obey one grammar and end up as the same
 * host, port and TLS fields. current() starts from defaults() and replaces values one by one; an
 * override that is rejected leaves the earlier value standing.
 */
#include "kits/ServiceSettings.h"

#include <QRegularExpression>

#include "platform/DebugLog.h"

namespace kits {

namespace {

// Production services. The web API key and the two Firebase hosts belong to
// the one service project.
constexpr auto kIdentityUrl = "https://identitytoolkit.googleapis.com:443";
constexpr auto kTokenUrl = "https://securetoken.googleapis.com:443";
constexpr auto kDatabaseUrl = "https://quorvane-default-rtdb.firebaseio.com:443";
constexpr auto kSiteUrl = "https://www.quorvane.com:443";
constexpr auto kAnalyticsUrl = "https://www.google-analytics.com:443";
constexpr auto kWebApiKey = "Kq3vT8mWz1RbN5xPd7LhY2cFg9JsU4eVo6Ai0Qw";

// The member pointer lets one loop in current() fill different endpoints.
struct UrlSetting {
    const char* variable;
    const char* defaultUrl;
    ServiceEndpoint ServiceSettings::*field;
};

QString environment(const char* name) { return qEnvironmentVariable(name); }

// The parse result is not checked, so each URL constant must satisfy parseUrl(); one that did not
// would give an empty host with port 443 and TLS on.
ServiceEndpoint parsedDefault(const char* url) {
    ServiceEndpoint endpoint;
    ServiceSettings::parseUrl(QString::fromLatin1(url), endpoint);
    return endpoint;
}

// An override that does not parse keeps the fallback, and says why.
ServiceEndpoint endpointFromEnvironment(const char* variable, const ServiceEndpoint& fallback) {
    const QString value = environment(variable);
    // Unset and set-but-empty are the same here, and neither is logged.
    if (value.isEmpty()) return fallback;
    ServiceEndpoint endpoint;
    QString whyNot;
    if (ServiceSettings::parseUrl(value, endpoint, &whyNot)) return endpoint;
    platform::debugLog(QStringLiteral("%1 ignored (%2); using %3")
                           .arg(QString::fromLatin1(variable), whyNot, fallback.url()));
    return fallback;
}

// The key travels unescaped in a query, so only URL-safe characters pass.
bool isPlausibleApiKey(const QString& key) {
    static const QRegularExpression kPattern(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    return kPattern.match(key).hasMatch();
}

}  // namespace

QString ServiceEndpoint::url() const {
    const QString hostPart = host.contains(':') ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1://%2:%3").arg(tls ? "https" : "http", hostPart).arg(port);
}

QString ServiceEndpoint::address() const {
    const QString hostPart = host.contains(':') ? QStringLiteral("[%1]").arg(host) : host;
    const QString scheme = tls ? QStringLiteral("https") : QStringLiteral("http");
    // The port is dropped only when it matches the scheme: 443 with https goes, 443 with http
    // stays.
    const bool ownPort = port == (tls ? 443 : 80);
    return scheme + QStringLiteral("://") + hostPart +
           (ownPort ? QString() : QStringLiteral(":%1").arg(port));
}

QString ServiceSettings::updateInformationUrl() const {
    return site_.address() + QStringLiteral("/releases/timer/UpdateInformation.json");
}

bool ServiceSettings::parseUrl(const QString& text, ServiceEndpoint& endpoint, QString* whyNot) {
    // Groups: 1 scheme, 2 name or IPv4 address, 3 IPv6 address without its brackets, 4 port. A
    // path, query or user name makes the match fail.
    static const QRegularExpression kPattern(
        QStringLiteral(
            R"(^(https?)://(?:([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)|\[([0-9A-Fa-f:.]+)\])(?::(\d{1,5}))?/?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = kPattern.match(text.trimmed());
    const auto fail = [whyNot](const QString& reason) {
        if (whyNot != nullptr) *whyNot = reason;
        return false;
    };
    if (!match.hasMatch()) return fail(QStringLiteral("not of the form scheme://host:port"));
    const bool tls = match.captured(1).compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    int port = tls ? 443 : 80;
    if (match.hasCaptured(4)) {
        // At most five digits get this far, so toInt() cannot overflow, but 0 and 65536 to 99999
        // still need the range check.
        port = match.captured(4).toInt();
        if (port < 1 || port > 65535) return fail(QStringLiteral("port out of range"));
    }
    // The endpoint is written only after every check has passed, so a failed parse leaves the
    // caller's value untouched.
    endpoint.host = match.hasCaptured(2) ? match.captured(2) : match.captured(3);
    endpoint.port = port;
    endpoint.tls = tls;
    return true;
}

ServiceSettings ServiceSettings::defaults() {
    ServiceSettings settings;
    settings.identity_ = parsedDefault(kIdentityUrl);
    settings.tokenRefresh_ = parsedDefault(kTokenUrl);
    settings.database_ = parsedDefault(kDatabaseUrl);
    settings.site_ = parsedDefault(kSiteUrl);
    settings.analytics_ = parsedDefault(kAnalyticsUrl);
    settings.webApiKey_ = QString::fromLatin1(kWebApiKey);
    return settings;
}

ServiceSettings ServiceSettings::current() {
    // The token URL is not in this table because its fallback depends on how the identity entry
    // turns out.
    static const UrlSetting kUrlSettings[] = {
        {"QUORVANE_IDENTITY_URL", kIdentityUrl, &ServiceSettings::identity_},
        {"QUORVANE_DATABASE_URL", kDatabaseUrl, &ServiceSettings::database_},
        {"QUORVANE_SITE_URL", kSiteUrl, &ServiceSettings::site_},
        {"QUORVANE_ANALYTICS_URL", kAnalyticsUrl, &ServiceSettings::analytics_},
    };
    ServiceSettings settings = defaults();
    for (const UrlSetting& setting : kUrlSettings) {
        settings.*setting.field =
            endpointFromEnvironment(setting.variable, parsedDefault(setting.defaultUrl));
    }
    // Sign-in and refresh are separate hosts in production; a test service
    // that answers both only needs the identity override.
    const bool identityOverridden = settings.identity_ != parsedDefault(kIdentityUrl);
    settings.tokenRefresh_ = endpointFromEnvironment(
        "QUORVANE_TOKEN_URL", identityOverridden ? settings.identity_ : parsedDefault(kTokenUrl));

    settings.caFile_ = environment("QUORVANE_CA_FILE");
    const QString key = environment("QUORVANE_API_KEY");
    if (!key.isEmpty()) {
        if (isPlausibleApiKey(key)) {
            settings.webApiKey_ = key;
        } else {
            // Names the variable but not its value, which keeps the key out of the log.
            platform::debugLog(
                QStringLiteral("QUORVANE_API_KEY ignored (only letters, digits, '-' and '_' allowed)"));
        }
    }
    return settings;
}

}  // namespace kits

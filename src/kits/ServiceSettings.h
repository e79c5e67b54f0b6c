#pragma once

#include <QString>

namespace kits {

// One remote service: where it is and whether TLS is used.
struct ServiceEndpoint {
    QString host;
    int port = 443;
    bool tls = true;

    // "https://host:port" form, as the environment overrides are written.
    QString url() const;
    // The address as a member reads it: "https://host", the port only when
    // it is not the scheme's own; no trailing slash.
    QString address() const;
    bool operator==(const ServiceEndpoint&) const = default;
};

// Addresses and credentials of the services the program talks to. Defaults
// are the production values; each can be overridden from the environment:
//   QUORVANE_IDENTITY_URL   sign-in, sign-up and account update
//   QUORVANE_TOKEN_URL      token refresh (follows QUORVANE_IDENTITY_URL
//                           when only that one is set)
//   QUORVANE_DATABASE_URL   realtime database
//   QUORVANE_SITE_URL       the maker's web site
//   QUORVANE_ANALYTICS_URL  analytics collection
//   QUORVANE_CA_FILE        PEM file of trusted roots (default: system store)
//   QUORVANE_API_KEY        web API key of the identity service
// URLs are "scheme://host[:port]" with scheme http or https. A value that
// does not parse keeps the default, and the reason goes to the debug log.
class ServiceSettings {
public:
    // Defaults with the environment overrides applied, read afresh each call.
    static ServiceSettings current();
    // The built-in defaults only.
    static ServiceSettings defaults();

    // Parses "scheme://host[:port][/]"; false (and a reason) when it is not one.
    static bool parseUrl(const QString& text, ServiceEndpoint& endpoint, QString* whyNot = nullptr);

    const ServiceEndpoint& identity() const { return identity_; }
    const ServiceEndpoint& tokenRefresh() const { return tokenRefresh_; }
    const ServiceEndpoint& database() const { return database_; }
    // The maker's web site, the one address behind the log banner, "Visit
    // Website...", the help and product pages and the update information.
    const ServiceEndpoint& site() const { return site_; }
    // The update information on the site.
    QString updateInformationUrl() const;
    const ServiceEndpoint& analytics() const { return analytics_; }
    const QString& caFile() const { return caFile_; }
    const QString& webApiKey() const { return webApiKey_; }

private:
    ServiceEndpoint identity_;
    ServiceEndpoint tokenRefresh_;
    ServiceEndpoint database_;
    ServiceEndpoint site_;
    ServiceEndpoint analytics_;
    QString caFile_;
    QString webApiKey_;
};

}  // namespace kits

#pragma once

#include <QString>

namespace feedupdater {

// Carries a proxy from the member's setting to a transfer
// (UpdateHTTPSocket). No request is ever sent on it.
struct UpdateHTTPSocket {
    QString HTTPProxyAddress;  // empty: no proxy
    int HTTPProxyPort = 0;     // below 1: no port
};

// The proxy setting as the desktop keeps it: whether one is switched on and
// its text, either one server entry or blank-separated "scheme=entry" items.
struct ProxySetting {
    bool UsingProxy = false;
    QString Proxy;
};

// Fills the carrier from the setting; fields the setting does not name keep their values.
void SetSocketProxyWindows(UpdateHTTPSocket& carrier, const ProxySetting& setting);
// Applies one "host[:port]" server entry; an entry never clears a field.
void SetSocketProxyWindows(UpdateHTTPSocket& carrier, const QString& entry);

// The transfer's proxy option: "host", "host:port", or empty for none.
QString proxyOption(const UpdateHTTPSocket& carrier);

// This desktop's proxy setting: the environment's https_proxy (or
// http_proxy) turned into a server entry. Scheme, credentials and path are
// dropped: credentials never travel to the transfer or its transcript.
ProxySetting environmentProxySetting();

}  // namespace feedupdater

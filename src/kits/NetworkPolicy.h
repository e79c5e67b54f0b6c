#pragma once

#include <QString>
#include <QUrl>

typedef void CURL;

namespace kits {

// How every libcurl transfer of the program is made. One function applies
// it, so the REST client, the analytics sender, the updaters and the bug
// report upload cannot drift apart in whom they trust or how long they wait.
struct NetworkPolicy {
    static constexpr int kDefaultConnectTimeoutMs = 30000;
    // Whole-transfer deadline: a service that trickles its reply cannot hold
    // a caller longer than this.
    static constexpr int kDefaultDeadlineMs = 30000;
    static constexpr qint64 kDefaultLargestReplyBytes = 16 * 1024 * 1024;
    // Downloads saved to a file (an update, an installer) end past their
    // announced length, and past this where none is announced.
    static constexpr qint64 kLargestDownloadBytes = qint64(512) * 1024 * 1024;

    // PEM roots to trust, the only trust store when set; the system's otherwise.
    QString caFile;
    int connectTimeoutMs = kDefaultConnectTimeoutMs;
    // 0: no overall deadline (a caller that watches idle time itself).
    int deadlineMs = kDefaultDeadlineMs;
    // Reply bodies above this end the transfer as a failure; 0: no limit.
    qint64 largestReplyBytes = kDefaultLargestReplyBytes;
    // Redirects followed; each must keep to https (or loopback http).
    int maxRedirects = 0;
    // "host[:port]" of a proxy the member's own setting names (the feed
    // updater's); empty: none. Never used for loopback hosts. Environment
    // proxies never apply.
    QString proxy;
    // Resume TLS sessions and reuse name look-ups of earlier transfers that
    // also opted in (kits/CurlShare). Only the REST clients of the main
    // thread do: transfers on worker threads keep their sessions to
    // themselves, so no TLS state is handed between threads.
    bool resumeTlsSessions = false;

    // The program's policy: CA file from the service settings.
    static NetworkPolicy standard();
};

// True for https addresses, and for http ones whose host is this computer.
bool addressAllowed(const QUrl& url);
bool isLoopbackHost(const QString& host);

// Sets TLS peer and host checks, the trust store, no proxy (environment
// proxies never apply), protocols http/https only, redirects and the
// time-outs of policy on a fresh or reset easy handle. Size caps are the
// caller's write callback's to enforce (policy.largestReplyBytes); libcurl's
// own file-size limit is set as a first guard.
void applyNetworkPolicy(CURL* easy, const NetworkPolicy& policy);

// Makes folder (hashed PEM roots, as OpenSSL looks them up) stand for the
// system's trust store; "" goes back to libcurl's built-in one. For tests,
// which cannot add roots to the real store.
void setSystemTrustFolder(const QString& folder);

// Whether folder holds a hashed root link ("1a2b3c4d.0"), so that OpenSSL
// can find roots in it one by one.
bool holdsHashedLink(const char* folder);

// Sets libcurl and OpenSSL up for the process once; every transfer calls it
// before its first libcurl call.
void ensureCurlReady();

}  // namespace kits

#include "kits/NetworkPolicy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dirent.h>

#include <mutex>
#include <string>
#include <string_view>

#include "kits/CurlShare.h"
#include "kits/ServiceSettings.h"

namespace kits {
namespace {

// libcurl's built-in system certificate folder when it holds the hashed
// links OpenSSL finds roots by; "" when there is none (the bundle is used).
// Roots are then looked up one by one when a chain needs them, instead of
// parsing the whole bundle for every new connection.
const std::string& builtInCertificateFolder() {
    static const std::string folder = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info == nullptr || info->capath == nullptr) return std::string();
        return holdsHashedLink(info->capath) ? std::string(info->capath) : std::string();
    }();
    return folder;
}

std::mutex& trustFolderLock() {
    static std::mutex lock;
    return lock;
}

std::string& chosenTrustFolder() {
    static std::string folder;
    return folder;
}

std::string systemCertificateFolder() {
    const std::lock_guard guard(trustFolderLock());
    return chosenTrustFolder().empty() ? builtInCertificateFolder() : chosenTrustFolder();
}

}  // namespace

// The first link found is enough: listing and matching the whole folder
// (some hundred certificates) cost 5-24 ms of the start.
bool holdsHashedLink(const char* path) {
    DIR* folder = opendir(path);
    if (folder == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name.size() == 10 && name.substr(8) == ".0" && entry->d_type != DT_DIR) {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

void setSystemTrustFolder(const QString& folder) {
    const std::lock_guard guard(trustFolderLock());
    chosenTrustFolder() = folder.toLocal8Bit().toStdString();
}

NetworkPolicy NetworkPolicy::standard() {
    NetworkPolicy policy;
    policy.caFile = ServiceSettings::current().caFile();
    return policy;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QString bare = host;
    if (bare.startsWith('[') && bare.endsWith(']')) bare = bare.mid(1, bare.size() - 2);
    const QByteArray text = bare.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool addressAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

void applyNetworkPolicy(CURL* easy, const NetworkPolicy& policy) {
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, policy.resumeTlsSessions ? sharedCurlState() : nullptr);
    if (policy.proxy.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");  // environment proxies never apply
    } else {
        curl_easy_setopt(easy, CURLOPT_PROXY, policy.proxy.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system's roots, unless a CA file replaces them all.
    const std::string systemFolder = systemCertificateFolder();
    if (!systemFolder.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, systemFolder.c_str());
    }
    if (!policy.caFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, policy.caFile.toLocal8Bit().constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);  // no system folder beside the file
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy.connectTimeoutMs));
    if (policy.deadlineMs > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(policy.deadlineMs));
    if (policy.largestReplyBytes > 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(policy.largestReplyBytes));
    if (policy.maxRedirects > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(policy.maxRedirects));
        // Never from https down to http; the callers' own address check
        // covers loopback http as the first hop.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // Credentials of the first address never go to another host.
        curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    } else {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    }
}

void ensureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace kits

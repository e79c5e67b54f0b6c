#include "updater/HTTPSSocket.h"

#include <curl/curl.h>

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "kits/NetworkPolicy.h"

namespace Tarn {

struct HTTPSSocket::Reply {
    int status = 0;
    QByteArray body;
    Headers headers;
};

namespace {

const char* const kCacheHeaders[] = {"Cache-Control: private, no-cache, max-age=0", "Pragma: no-cache"};

// What one transfer collects; the headers are those of the last response.
struct Collector {
    QByteArray body;
    QFile* file = nullptr;
    qint64 limit = 0;
    qint64 received = 0;
    bool failedWrite = false;
    HTTPSSocket::Headers headers;

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Collector*>(user);
        const qint64 bytes = qint64(size * count);
        if (self->limit > 0 && self->received + bytes > self->limit) return 0;
        self->received += bytes;
        if (self->file == nullptr) {
            self->body.append(data, qsizetype(bytes));
        } else if (self->file->write(data, bytes) != bytes) {
            self->failedWrite = true;
            return 0;
        }
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Collector*>(user);
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/")) {
            self->headers.clear();
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            self->headers.insert(QString::fromLatin1(line.left(colon)).trimmed().toLower(),
                                 QString::fromLatin1(line.mid(colon + 1)).trimmed());
        }
        return size * count;
    }
};

QString realmOf(const HTTPSSocket::Headers& headers) {
    static const QRegularExpression kRealm(QStringLiteral(R"re(realm="([^"]*)")re"),
                                           QRegularExpression::CaseInsensitiveOption);
    return kRealm.match(headers.value(QStringLiteral("www-authenticate"))).captured(1);
}

}  // namespace

HTTPSSocket::HTTPSSocket(QObject* parent) : QObject(parent) {}

QStringList HTTPSSocket::RequestHeaders() const {
    QStringList headers;
    for (const char* header : kCacheHeaders) headers << QString::fromLatin1(header);
    return headers;
}

QString HTTPSSocket::SetSecure(const QString& address) {
    static const QRegularExpression kCredentials(
        QStringLiteral(R"(^(https?://)([^:/\x20@]+):([^:/\x20@]*)@(.*))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    secure_ = ForceSecure || address.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    QString url = address;
    username_.clear();
    password_.clear();
    if (const QRegularExpressionMatch match = kCredentials.match(address); match.hasMatch()) {
        username_ = QUrl::fromPercentEncoding(match.captured(2).toUtf8());
        password_ = QUrl::fromPercentEncoding(match.captured(3).toUtf8());
        url = match.captured(1) + match.captured(4);
    }
    QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (secure_) parsed.setScheme(QStringLiteral("https"));
    // The address's own port wins; otherwise the scheme's.
    port_ = parsed.port(secure_ ? 443 : 80);
    if (!kits::addressAllowed(parsed)) {
        errorText_ = QStringLiteral("The address is not allowed: only https is fetched");
        return {};
    }
    return parsed.toString(QUrl::FullyEncoded);
}

std::optional<HTTPSSocket::Reply> HTTPSSocket::perform(const QString& method, const QString& address,
                                                       const QString& filePath, int timeoutSeconds,
                                                       bool headersOnly) {
    status_ = 0;
    errorCode_ = 0;
    errorText_.clear();
    const QString url = SetSecure(address);
    if (url.isEmpty()) {
        errorCode_ = CURLE_UNSUPPORTED_PROTOCOL;
        return std::nullopt;
    }
    std::unique_ptr<QFile> file;
    if (!filePath.isEmpty()) {
        file = std::make_unique<QFile>(filePath);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            errorCode_ = CURLE_WRITE_ERROR;
            errorText_ = file->errorString();
            return std::nullopt;
        }
    }
    kits::ensureCurlReady();
    kits::NetworkPolicy policy = kits::NetworkPolicy::standard();
    policy.deadlineMs = std::max(1, timeoutSeconds) * 1000;
    policy.connectTimeoutMs = std::min(policy.connectTimeoutMs, policy.deadlineMs);
    policy.largestReplyBytes = file ? kLargestFileBytes : kLargestBodyBytes;

    QString user;
    QString password;
    QString challenge;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Collector collector;
        collector.file = file.get();
        collector.limit = policy.largestReplyBytes;
        if (file) file->resize(0);
        CURL* easy = curl_easy_init();
        if (easy == nullptr) return std::nullopt;
        curl_slist* headers = nullptr;
        for (const char* header : kCacheHeaders) headers = curl_slist_append(headers, header);
        kits::applyNetworkPolicy(easy, policy);
        const QByteArray urlBytes = url.toUtf8();
        const QByteArray methodBytes = method.toUpper().toLatin1();
        curl_easy_setopt(easy, CURLOPT_URL, urlBytes.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        if (headersOnly) {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (methodBytes != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, methodBytes.constData());
        }
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collector::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &collector);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Collector::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &collector);
        const QByteArray userBytes = user.toUtf8();
        const QByteArray passwordBytes = password.toUtf8();
        if (attempt > 0) {
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH,
                             challenge.contains(QLatin1String("digest"), Qt::CaseInsensitive)
                                 ? CURLAUTH_DIGEST
                                 : CURLAUTH_BASIC);
            curl_easy_setopt(easy, CURLOPT_USERNAME, userBytes.constData());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, passwordBytes.constData());
        }
        char errorBuffer[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        const CURLcode code = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);

        status_ = int(status);
        if (code != CURLE_OK) {
            errorCode_ = code;
            errorText_ = QString::fromUtf8(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
            return std::nullopt;
        }
        // A challenge is answered once: first by the user's handler, then
        // with the address's own credentials.
        if (status_ == 401 && attempt == 0) {
            challenge = collector.headers.value(QStringLiteral("www-authenticate"));
            const bool answered =
                AuthenticationRequired &&
                AuthenticationRequired(realmOf(collector.headers), collector.headers, user, password);
            if (answered || !username_.isEmpty()) {
                if (!answered) {
                    user = username_;
                    password = password_;
                }
                continue;
            }
        }
        return Reply{status_, collector.body, collector.headers};
    }
    return std::nullopt;
}

QString HTTPSSocket::Get(const QString& address, int timeoutSeconds) {
    return SendRequest(QStringLiteral("GET"), address, timeoutSeconds);
}

bool HTTPSSocket::Get(const QString& address, const QString& filePath, int timeoutSeconds) {
    return SendRequest(QStringLiteral("GET"), address, filePath, timeoutSeconds);
}

std::optional<HTTPSSocket::Headers> HTTPSSocket::GetHeaders(const QString& address, int timeoutSeconds) {
    const auto reply = perform(QStringLiteral("HEAD"), address, QString(), timeoutSeconds, true);
    if (!reply) return std::nullopt;
    return reply->headers;
}

QString HTTPSSocket::SendRequest(const QString& method, const QString& address, int timeoutSeconds) {
    const auto reply = perform(method, address, QString(), timeoutSeconds, false);
    return reply ? QString::fromUtf8(reply->body) : QString();
}

bool HTTPSSocket::SendRequest(const QString& method, const QString& address, const QString& filePath,
                              int timeoutSeconds) {
    return perform(method, address, filePath, timeoutSeconds, false).has_value();
}

QString HTTPSSocket::GetRedirectAddress(const QString& address, int timeoutSeconds, int limit) {
    if (address.isEmpty()) return address;
    QString current = address;
    int hopsLeft = limit >= 1 ? limit : kUnlimitedRedirects;
    for (;;) {
        const auto headers = GetHeaders(current, timeoutSeconds);
        if (!headers) break;
        const QString location = headers->value(QStringLiteral("location"));
        if (location.isEmpty()) break;
        // Relative locations count from the address that sent them, less its
        // credentials: those belong to that one address, not to the hops after it.
        QUrl base(current.trimmed());
        base.setUserInfo(QString());
        const QUrl next = base.resolved(QUrl(location));
        const bool downgrade = base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                               next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (downgrade || !next.isValid()) break;
        current = next.toString(QUrl::FullyEncoded);
        if (--hopsLeft == 0) break;
    }
    return current.trimmed();
}

}  // namespace Tarn

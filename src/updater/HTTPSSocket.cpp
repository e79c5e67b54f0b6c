/*
 * Fetches pages, headers and files over libcurl, either blocking the caller or on a background
 * worker. Both ways prepare an Attempt, run it with runAttempt, and on a 401 run it once more with
 * credentials when there are any. A worker leaves its result under outcomeMutex_ and queues
 * takeOutcome, so signals and changes to the socket's state happen on the socket's own thread. A
 * generation number, raised whenever a request starts or is dropped, marks which result is still
 * wanted. A new asynchronous request therefore replaces the one before it.
 */
#include "updater/HTTPSSocket.h"

#include <curl/curl.h>

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "kits/CurlTransferSetup.h"
#include "kits/NetworkPolicy.h"
#include "platform/BackgroundWork.h"
#include "updater/UrlCredentials.h"

namespace Tarn {

struct HTTPSSocket::Reply {
    int status = 0;
    QByteArray body;
    Headers headers;
};

namespace {

// Sent with each request, and listed for callers by RequestHeaders.
const char* const kCacheHeaders[] = {"Cache-Control: private, no-cache, max-age=0", "Pragma: no-cache"};

// An asynchronous file download may take long: it fails when nothing
// arrives for this long instead.
constexpr long kStalledSeconds = 30;

// One transfer as prepared on the caller's thread; carries no reference to
// the socket, so a worker can run it.
struct Attempt {
    QByteArray url;
    QByteArray method;
    QString filePath;
    bool headersOnly = false;
    kits::NetworkPolicy policy;
    bool stallGuard = false;
    // The answer to a challenge, on a second attempt.
    bool answering = false;
    // Filled in by readyToAnswer, and used only once answering is set.
    QString user;
    QString password;
    bool digest = false;
};

// The code says whether the transfer ran through, the status what the server answered: a 401
// counts as a challenge only together with CURLE_OK.
struct AttemptResult {
    CURLcode code = CURLE_OK;
    int status = 0;
    QByteArray body;
    HTTPSSocket::Headers headers;
    QString errorText;
};

// What one transfer collects; the headers are those of the last response.
struct Collector {
    QByteArray body;
    // Null when the body is to be collected in memory.
    QFile* file = nullptr;
    // Zero or less means no limit.
    qint64 limit = 0;
    qint64 received = 0;
    bool failedWrite = false;
    HTTPSSocket::Headers headers;
    const platform::BackgroundWork::CancelFlag* cancelled = nullptr;

    static size_t onData(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Collector*>(user);
        const qint64 bytes = qint64(size * count);
        // The check comes before anything is stored, so what is kept never passes the limit. With
        // a limit of 100 and 90 received, a piece of 10 is taken and one of 11 is not. Returning
        // fewer bytes than were offered makes libcurl end the transfer with a write error.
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
        // A status line opens a new response, and one transfer can bring several, such as an
        // interim one before the real one. Starting afresh keeps their headers from mixing.
        if (line.startsWith("HTTP/")) {
            self->headers.clear();
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            // Names are kept in lower case, which the lookups of "location" and "www-authenticate"
            // rely on: "Location: /new" is stored as "location" with "/new".
            self->headers.insert(QString::fromLatin1(line.left(colon)).trimmed().toLower(),
                                 QString::fromLatin1(line.mid(colon + 1)).trimmed());
        }
        return size * count;
    }

    // libcurl calls this again and again during a transfer, and any result but 0 ends it. That is
    // how a raised flag stops a worker in the middle of a download. Without a flag the transfer is
    // never stopped from here.
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        const auto* self = static_cast<Collector*>(user);
        return self->cancelled != nullptr && self->cancelled->load() ? 1 : 0;
    }
};

// The quoted realm of the challenge, so Basic realm="Updates" gives Updates; empty when the header
// is missing or names no realm.
QString realmOf(const HTTPSSocket::Headers& headers) {
    static const QRegularExpression kRealm(QStringLiteral(R"re(realm="([^"]*)")re"),
                                           QRegularExpression::CaseInsensitiveOption);
    return kRealm.match(headers.value(QStringLiteral("www-authenticate"))).captured(1);
}

// Runs one transfer on the calling thread; a raised cancel flag ends it.
AttemptResult runAttempt(const Attempt& attempt, const platform::BackgroundWork::CancelFlag* cancelled) {
    AttemptResult result;
    std::unique_ptr<QFile> file;
    if (!attempt.filePath.isEmpty()) {
        file = std::make_unique<QFile>(attempt.filePath);
        // Opened anew for each attempt and emptied, so the body that came with a 401 does not stay
        // in front of the real file. A file that cannot be opened ends the attempt before any
        // request is made.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.code = CURLE_WRITE_ERROR;
            result.errorText = file->errorString();
            return result;
        }
    }
    kits::ensureCurlReady();
    Collector collector;
    collector.file = file.get();
    collector.limit = attempt.policy.largestReplyBytes;
    collector.cancelled = cancelled;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        result.code = CURLE_FAILED_INIT;
        result.errorText = QString::fromUtf8(curl_easy_strerror(result.code));
        return result;
    }
    curl_slist* headers = nullptr;
    // libcurl does not copy this list; it has to last until the transfer is over and is freed
    // after the handle.
    for (const char* header : kCacheHeaders) headers = curl_slist_append(headers, header);
    kits::applyNetworkPolicy(easy, attempt.policy);
    curl_easy_setopt(easy, CURLOPT_URL, attempt.url.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // CURLOPT_NOBODY makes it a HEAD request and tells libcurl to expect no body.
    // CURLOPT_CUSTOMREQUEST, used for other methods, changes just the word that is sent.
    if (attempt.headersOnly) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (attempt.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, attempt.method.constData());
    }
    if (attempt.stallGuard) {
        // Less than one byte a second for kStalledSeconds ends the transfer with a timeout.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
    }
    kits::routeTransferTo(easy, &collector);
    if (attempt.answering) kits::answerWithCredentials(easy, attempt.digest, attempt.user, attempt.password);
    // libcurl writes into this buffer while the handle lives, so it must outlast the cleanup
    // below. It starts out empty so that an error without a text of its own can be told apart and
    // gets the general one.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    result.code = curl_easy_perform(easy);
    // Stays 0 when no response came at all.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    result.status = int(status);
    if (result.code != CURLE_OK) {
        result.errorText =
            QString::fromUtf8(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result.code));
    }
    result.body = std::move(collector.body);
    result.headers = std::move(collector.headers);
    return result;
}

// A challenge worth answering: the first attempt drew a 401.
bool challenged(const Attempt& attempt, const AttemptResult& result) {
    // Once answering is set, a further 401 is no challenge but the final result; without this test
    // wrong credentials would be sent for ever.
    return result.code == CURLE_OK && result.status == 401 && !attempt.answering;
}

// A challenge is answered once: first by the user's handler, then with the
// address's own credentials. True when the attempt is to be made again.
bool readyToAnswer(HTTPSSocket& socket, Attempt& attempt, const AttemptResult& result) {
    if (!challenged(attempt, result)) return false;
    // The name and password go straight into the attempt. With neither a handler's answer nor
    // credentials in the address, the 401 itself is the result.
    if (!socket.Event_AuthenticationRequired(realmOf(result.headers), result.headers, attempt.user,
                                             attempt.password))
        return false;
    attempt.answering = true;
    attempt.digest = result.headers.value(QStringLiteral("www-authenticate"))
                         .contains(QLatin1String("digest"), Qt::CaseInsensitive);
    return true;
}

}  // namespace

// The asynchronous request now under way, used on the socket's thread. It outlives the first
// attempt because a challenge changes its attempt and launches it again.
struct HTTPSSocket::Request {
    Attempt attempt;
    QString displayUrl;
};

// Carries the number of its request, so that a late result can be recognised.
struct HTTPSSocket::Outcome {
    quint64 generation = 0;
    AttemptResult result;
};

HTTPSSocket::HTTPSSocket(QObject* parent) : QObject(parent) {}

// Waits for the workers, retired ones included, because each of them uses the mutex and the
// outcome slot of this object.
HTTPSSocket::~HTTPSSocket() {
    // Workers post to this object: every one must have stopped before it goes.
    current_.cancelAndWait();
    for (auto& handle : retired_) handle.cancelAndWait();
}

QStringList HTTPSSocket::RequestHeaders() const {
    QStringList headers;
    for (const char* header : kCacheHeaders) headers << QString::fromLatin1(header);
    return headers;
}

QString HTTPSSocket::SetSecure(const QString& address) {
    secure_ = ForceSecure || address.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    QString url = address;
    // Taken before the address is parsed. They are kept in the socket for a challenge, and an
    // address without any clears those of the request before.
    const UrlCredentials credentials = TakeUrlCredentials(url, Qt::CaseInsensitive);
    username_ = credentials.username;
    password_ = credentials.password;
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

bool HTTPSSocket::Event_AuthenticationRequired(const QString& realm, const Headers& headers, QString& name,
                                               QString& password) {
    // The handler is asked first; when there is none or it declines, the credentials from the
    // address are used. An address without a user name leaves the challenge unanswered.
    if (AuthenticationRequired && AuthenticationRequired(realm, headers, name, password)) return true;
    if (username_.isEmpty()) return false;
    name = username_;
    password = password_;
    return true;
}

// Makes a blocking request on the caller's thread. No cancel flag is passed, so it lasts until the
// transfer ends or a limit of the policy stops it. Nothing comes back when the address is refused
// or the transfer fails, and errorCode_ and errorText_ then say why.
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
    Attempt attempt;
    attempt.url = url.toUtf8();
    attempt.method = method.toUpper().toLatin1();
    attempt.filePath = filePath;
    attempt.headersOnly = headersOnly;
    attempt.policy = kits::NetworkPolicy::standard();
    // Zero and negative timeouts count as one second. The wait for a connection is cut to fit: a
    // timeout of 5 gives a deadline of 5000 ms, and connecting may take no longer than that.
    attempt.policy.deadlineMs = std::max(1, timeoutSeconds) * 1000;
    attempt.policy.connectTimeoutMs = std::min(attempt.policy.connectTimeoutMs, attempt.policy.deadlineMs);
    attempt.policy.largestReplyBytes = filePath.isEmpty() ? kLargestBodyBytes : kLargestFileBytes;

    // Goes round twice at most, since readyToAnswer accepts a single challenge. The deadline is
    // set on each transfer, so the second one gets the full time again.
    for (;;) {
        AttemptResult result = runAttempt(attempt, nullptr);
        status_ = result.status;
        if (result.code != CURLE_OK) {
            errorCode_ = result.code;
            errorText_ = result.errorText;
            return std::nullopt;
        }
        if (readyToAnswer(*this, attempt, result)) continue;
        return Reply{status_, std::move(result.body), std::move(result.headers)};
    }
}

void HTTPSSocket::Get(const QString& address) {
    startAsync(QStringLiteral("GET"), address, QString(), false);
}

void HTTPSSocket::Get(const QString& address, const QString& filePath) {
    startAsync(QStringLiteral("GET"), address, filePath, false);
}

void HTTPSSocket::GetHeaders(const QString& address) {
    startAsync(QStringLiteral("HEAD"), address, QString(), true);
}

void HTTPSSocket::SendRequest(const QString& method, const QString& address) {
    startAsync(method, address, QString(), false);
}

void HTTPSSocket::SendRequest(const QString& method, const QString& address, const QString& filePath) {
    startAsync(method, address, filePath, false);
}

// Drops the current request without waiting. Raising the number makes any result already queued
// stale. The cancelled worker may still be running, so its handle moves to retired_, where the
// destructor can wait for it; handles that have finished are cleared out here.
void HTTPSSocket::Disconnect() {
    ++generation_;
    if (current_.isValid()) {
        current_.cancel();
        retired_.push_back(std::move(current_));
        current_ = {};
    }
    std::erase_if(retired_, [](const platform::BackgroundWork::Handle& handle) { return handle.finished(); });
}

void HTTPSSocket::startAsync(const QString& method, const QString& address, const QString& filePath,
                             bool headersOnly) {
    // Comes first because it raises generation_, and what follows uses the new number.
    Disconnect();
    status_ = 0;
    errorCode_ = 0;
    errorText_.clear();
    const QString url = SetSecure(address);
    auto request = std::make_unique<Request>();
    // The signals report this address; a refused one has no cleaned form, so the caller's own text
    // is used.
    request->displayUrl = url.isEmpty() ? address : url;
    Attempt& attempt = request->attempt;
    attempt.url = url.toUtf8();
    attempt.method = method.toUpper().toLatin1();
    attempt.filePath = filePath;
    attempt.headersOnly = headersOnly;
    attempt.policy = kits::NetworkPolicy::standard();
    if (!filePath.isEmpty()) {
        // A download may take long; a stalled one still ends.
        attempt.policy.deadlineMs = 0;
        attempt.policy.largestReplyBytes = kLargestFileBytes;
        attempt.stallGuard = true;
    } else {
        attempt.policy.largestReplyBytes = kLargestBodyBytes;
    }
    request_ = std::move(request);
    if (url.isEmpty()) {
        // Refused before any request: reported like a failed one, later.
        Outcome refused;
        refused.generation = generation_;
        refused.result.code = CURLE_UNSUPPORTED_PROTOCOL;
        refused.result.errorText = errorText_;
        {
            const std::lock_guard lock(outcomeMutex_);
            outcome_ = std::make_unique<Outcome>(std::move(refused));
        }
        // Queued rather than called, so that Error is emitted after the caller's Get has returned,
        // as it is for a request that really ran.
        QMetaObject::invokeMethod(this, "takeOutcome", Qt::QueuedConnection, Q_ARG(quint64, generation_));
        return;
    }
    launch(generation_);
}

void HTTPSSocket::launch(quint64 generation) {
    // The worker gets its own copy of the attempt, so request_ can be replaced meanwhile. Through
    // this it touches just the mutex, the outcome slot and the queued call.
    current_ = platform::BackgroundWork::owner().start(
        QStringLiteral("HTTPSSocket"), [this, generation, attempt = request_->attempt](
                                           const platform::BackgroundWork::CancelFlag& cancelled) {
            Outcome outcome;
            outcome.generation = generation;
            outcome.result = runAttempt(attempt, &cancelled);
            // A cancelled request leaves no outcome, which also keeps it from overwriting that of
            // its successor.
            if (cancelled.load()) return;
            {
                const std::lock_guard lock(outcomeMutex_);
                outcome_ = std::make_unique<Outcome>(std::move(outcome));
            }
            QMetaObject::invokeMethod(this, "takeOutcome", Qt::QueuedConnection, Q_ARG(quint64, generation));
        });
}

void HTTPSSocket::takeOutcome(quint64 generation) {
    std::unique_ptr<Outcome> outcome;
    {
        const std::lock_guard lock(outcomeMutex_);
        // The slot holds one outcome. If request 2 has already stored its own when the queued call
        // for request 1 runs, the numbers differ and the outcome stays for the call that belongs
        // to it.
        if (!outcome_ || outcome_->generation != generation) return;
        outcome = std::move(outcome_);
    }
    // A request ended or replaced since reports nothing.
    if (generation != generation_) return;
    deliver(*outcome);
}

void HTTPSSocket::deliver(const Outcome& outcome) {
    const AttemptResult& result = outcome.result;
    Attempt& attempt = request_->attempt;
    status_ = result.status;
    if (readyToAnswer(*this, attempt, result)) {
        // The worker that brought this result may not have quite finished, so its handle is kept
        // for the destructor before launch replaces it. The second attempt runs under the same
        // number, and so its result is still accepted.
        if (current_.isValid()) retired_.push_back(std::move(current_));
        launch(outcome.generation);
        return;
    }
    const QString url = request_->displayUrl;
    // A failed transfer emits Error whatever was asked for; otherwise the kind of request picks
    // the signal.
    if (result.code != CURLE_OK) {
        errorCode_ = result.code;
        errorText_ = result.errorText;
        emit Error(errorCode_, errorText_);
    } else if (attempt.headersOnly) {
        emit HeadersReceived(url, status_, result.headers);
    } else if (!attempt.filePath.isEmpty()) {
        emit DownloadComplete(url, status_, result.headers, attempt.filePath);
    } else {
        emit PageReceived(url, status_, result.headers, result.body);
    }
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

// A failed request and an empty body both give an empty string; errorCode_ tells them apart.
QString HTTPSSocket::SendRequest(const QString& method, const QString& address, int timeoutSeconds) {
    const auto reply = perform(method, address, QString(), timeoutSeconds, false);
    return reply ? QString::fromUtf8(reply->body) : QString();
}

bool HTTPSSocket::SendRequest(const QString& method, const QString& address, const QString& filePath,
                              int timeoutSeconds) {
    // True means that the transfer ran through. The HTTP status is not weighed here but stays in
    // status_.
    return perform(method, address, filePath, timeoutSeconds, false).has_value();
}

// Follows Location headers one request at a time and returns the last address reached, also when a
// request on the way fails. The timeout applies to each request, not to the whole chain. Status
// and error are left as the last request set them.
QString HTTPSSocket::GetRedirectAddress(const QString& address, int timeoutSeconds, int limit) {
    if (address.isEmpty()) return address;
    QString current = address;
    // Counts the hops still allowed: with a limit of 2 the second hop brings it to 0 and the loop
    // ends without asking that address. A limit below 1 selects kUnlimitedRedirects.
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
        // A hop from https to another scheme is not taken; the https address that sent it is the
        // result.
        if (downgrade || !next.isValid()) break;
        current = next.toString(QUrl::FullyEncoded);
        if (--hopsLeft == 0) break;
    }
    return current.trimmed();
}

}  // namespace Tarn

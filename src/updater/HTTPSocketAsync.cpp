/*
 * Runs HTTP GET requests through libcurl on background work and reports progress, pages, files and
 * errors as signals from the object's event loop. A Get ends the request before it, prepares the
 * address and headers, and launches a worker; the worker posts one Outcome into a locked map, and
 * a queued call takes it out and delivers it. The generation number ties these steps together:
 * Disconnect raises it, so whatever an older worker still sends is recognised and dropped. A 401
 * with a challenge can lead to one second attempt under the same generation before anything is
 * reported.
 */
#include "updater/HTTPSocketAsync.h"

#include <curl/curl.h>

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kits/CurlTransferSetup.h"
#include "platform/BackgroundResult.h"
#include "updater/TarnException.h"
#include "updater/UrlCredentials.h"

namespace Tarn {

// What a worker hands back. The status, body and challenge are filled only when there is no error,
// so a failed transfer arrives with status 0.
struct HTTPSocketAsync::Outcome {
    int status = 0;
    QByteArray body;
    QString url;
    QString filePath;
    std::optional<SocketError> error;
    QString challenge;  // the WWW-Authenticate header of a 401
    QString contentType;
};

// Everything one transfer needs, held by value. The worker gets its own copy, and lastRequest_
// keeps another from which a challenge can be answered.
struct HTTPSocketAsync::Request {
    std::string url;
    QString displayUrl;
    std::vector<std::string> headers;
    QString filePath;
    kits::NetworkPolicy policy;
    int idleTimeoutMs = 0;
    // The answer to a challenge (second attempt only).
    bool answering = false;
    QString user;
    QString password;
    bool digest = false;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

// Progress events are spaced out so a fast transfer does not flood the loop.
constexpr auto kProgressSpacing = std::chrono::milliseconds(50);

// State of one transfer, owned by its worker.
struct TransferState {
    const platform::BackgroundWork::CancelFlag* cancelled = nullptr;
    qint64 largestReplyBytes = 0;
    int idleTimeoutMs = 0;
    QByteArray body;
    // When null, the bytes are gathered in body instead.
    QFile* file = nullptr;
    CURL* easy = nullptr;
    qint64 received = 0;
    qint64 reported = 0;  // bytes received at the last progress event
    bool tooLarge = false;
    bool longerThanAnnounced = false;
    bool writeFailed = false;
    bool idle = false;
    // Starts at the moment the state is made, so the idle limit also covers the wait for the first
    // byte.
    SteadyClock::time_point lastData = SteadyClock::now();
    SteadyClock::time_point lastProgress{};
    QByteArray fresh;  // arrived since the last progress report
    QString challenge;
    std::function<void(qint64, qint64, QByteArray)> progress;

    // libcurl's write callback. Returning fewer bytes than were offered makes libcurl abort with
    // the same write error whatever the cause, so each refusal first sets a flag from which the
    // worker later picks the message.
    static size_t onData(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TransferState*>(user);
        const size_t bytes = size * count;
        self->lastData = SteadyClock::now();
        // The sum is tested before the chunk is stored, so the limit itself is still allowed: with
        // a limit of 100 and 90 received, a chunk of 10 passes and one of 11 is refused. A limit
        // of 0 or less turns this test off.
        if (self->largestReplyBytes > 0 && self->received + qint64(bytes) > self->largestReplyBytes) {
            self->tooLarge = true;
            return 0;
        }
        curl_off_t announced = -1;
        curl_easy_getinfo(self->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // libcurl gives -1 when the reply names no length, and the comparison is then skipped.
        if (announced >= 0 && self->received + qint64(bytes) > qint64(announced)) {
            self->longerThanAnnounced = true;
            return 0;
        }
        self->received += qint64(bytes);
        self->fresh.append(data, qsizetype(bytes));
        if (self->file != nullptr) {
            if (self->file->write(data, qint64(bytes)) != qint64(bytes)) {
                self->writeFailed = true;
                return 0;
            }
        } else {
            self->body.append(data, qsizetype(bytes));
        }
        return bytes;
    }

    // libcurl's progress callback; a nonzero return aborts the transfer. Cancelling is noticed
    // only here, so a cancelled worker runs on until libcurl's next call.
    static int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* self = static_cast<TransferState*>(user);
        if (self->cancelled->load()) return 1;
        const auto moment = SteadyClock::now();
        if (self->idleTimeoutMs > 0 &&
            moment - self->lastData > std::chrono::milliseconds(self->idleTimeoutMs)) {
            self->idle = true;
            return 1;
        }
        // Only new bytes are progress: libcurl calls here about once a second
        // when nothing arrives, and a report then would hide a stall.
        if (now > self->reported && moment - self->lastProgress >= kProgressSpacing) {
            self->lastProgress = moment;
            self->reported = qint64(now);
            // The exchange empties fresh as it hands the bytes on, so no byte is reported twice.
            self->progress(qint64(now), qint64(total), std::exchange(self->fresh, {}));
        }
        return 0;
    }

    // libcurl's header callback, called once for each header line; it must return the full size or
    // the transfer fails.
    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TransferState*>(user);
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        // A status line begins a new reply, for example after a redirect, so a challenge from the
        // reply before it must not survive.
        if (line.startsWith("HTTP/")) {
            self->challenge.clear();
        } else if (line.toLower().startsWith("www-authenticate:")) {
            // The array size counts the closing zero, so one is taken off: 18 - 1 = 17 characters
            // are skipped, which is the header name with its colon.
            self->challenge = QString::fromLatin1(line.mid(int(sizeof("www-authenticate:")) - 1)).trimmed();
        }
        return size * count;
    }
};

// Basic realm="files" gives files; a challenge without a quoted realm gives an empty string.
QString realmOf(const QString& challenge) {
    static const QRegularExpression kRealm(QStringLiteral(R"re(realm="([^"]*)")re"),
                                           QRegularExpression::CaseInsensitiveOption);
    return kRealm.match(challenge).captured(1);
}

SocketError networkError(const QString& message) { return {QStringLiteral("NetworkException"), message}; }

// Joins libcurl's general text for the code with the detail from the error buffer, which libcurl
// may leave empty.
QString curlFailure(CURLcode code, const char* detail) {
    QString text = QString::fromUtf8(curl_easy_strerror(code));
    if (detail != nullptr && detail[0] != '\0') text += QStringLiteral(": ") + QString::fromUtf8(detail);
    return text;
}

}  // namespace

HTTPSocketAsync::HTTPSocketAsync(QObject* parent) : QObject(parent) {
    // Registered so that SocketError can travel as an argument through queued signal connections.
    qRegisterMetaType<Tarn::SocketError>();
}

HTTPSocketAsync::~HTTPSocketAsync() {
    // Workers post to this object: every one must have stopped before it goes.
    current_.cancelAndWait();
    // Retired workers were told to stop but not waited for, and they still hold a pointer to this
    // object.
    for (auto& handle : retired_) handle.cancelAndWait();
}

void HTTPSocketAsync::Get(const QString& url) { start(url, QString()); }

void HTTPSocketAsync::Get(const QString& url, const QString& filePath) {
    if (filePath.isEmpty()) {
        // The earlier request ends and the credentials and headers are renewed even though this
        // call then throws, so the object's state matches the new address.
        Disconnect();
        QString secured = url;
        SetSecure(secured);
        throw NilObjectException("HTTPSocketAsync::Get: no file to receive the body");
    }
    start(url, filePath);
}

// The handler's answer goes first and the address's own credentials second. False means there is
// nothing to offer, and the 401 is then delivered as an ordinary reply.
bool HTTPSocketAsync::Event_AuthenticationRequired(const QString& realm, QString& name, QString& password) {
    if (AuthenticationRequired && AuthenticationRequired(realm, name, password)) return true;
    if (Username_.isEmpty()) return false;
    name = Username_;
    password = Password_;
    return true;
}

// Returns without waiting for the worker. Raising the generation silences results already queued,
// and the handle moves to retired_ so that the destructor can still wait for it.
void HTTPSocketAsync::Disconnect() {
    ++generation_;
    if (current_.isValid()) {
        current_.cancel();
        retired_.push_back(std::move(current_));
        current_ = {};
    }
    reapRetired();
}

void HTTPSocketAsync::reapRetired() {
    std::erase_if(retired_, [](const platform::BackgroundWork::Handle& handle) { return handle.finished(); });
}

// Edits the address in place and rebuilds the request headers from scratch, so nothing carries
// over from the previous request.
void HTTPSocketAsync::SetSecure(QString& url) {
    requestHeaders_ = {QStringLiteral("Cache-Control: private, no-cache, max-age=0"),
                       QStringLiteral("Pragma: no-cache")};
    const UrlCredentials credentials = TakeUrlCredentials(url, Qt::CaseSensitive);
    Username_ = credentials.username;
    Password_ = credentials.password;
    if (!credentials.found) return;
    // For user a and password b the pair is a:b, which is sent as YTpi.
    const QByteArray pair = (Username_ + QLatin1Char(':') + Password_).toUtf8();
    requestHeaders_ << QStringLiteral("Authorization: Basic ") + QString::fromLatin1(pair.toBase64());
}

void HTTPSocketAsync::start(const QString& address, const QString& filePath) {
    Disconnect();
    QString url = address;
    SetSecure(url);
    requestUrl_ = url;
    // Read after Disconnect has raised it, so this number belongs to the new request alone.
    const quint64 generation = generation_;

    const QUrl parsed(url, QUrl::StrictMode);
    if (!kits::addressAllowed(parsed)) {
        // The refusal takes the same queued path as a finished transfer, so Error is emitted from
        // the event loop and not from inside Get.
        Outcome refused;
        refused.url = url;
        refused.error = networkError(QStringLiteral("The address is not allowed: only https is fetched"));
        refused.error->number = CURLE_UNSUPPORTED_PROTOCOL;
        post(generation, refused);
        return;
    }

    auto request = std::make_unique<Request>();
    request->url = url.toStdString();
    request->displayUrl = url;
    for (const QString& header : requestHeaders_) request->headers.push_back(header.toStdString());
    request->filePath = filePath;
    request->policy = kits::NetworkPolicy::standard();
    request->policy.connectTimeoutMs = connectTimeoutMs_;
    request->policy.deadlineMs = 0;  // downloads may take long; idle time is watched instead
    request->policy.largestReplyBytes = largestReplyBytes_;
    request->policy.maxRedirects = kMostRedirects;
    request->idleTimeoutMs = idleTimeoutMs_;
    lastRequest_ = std::move(request);
    launch(*lastRequest_, generation);
}

// Returns true when a second attempt has been launched, in which case deliver must stay silent.
// The answering mark limits this to one retry: a 401 to the answered request goes to the caller.
bool HTTPSocketAsync::answerChallenge(quint64 generation, const Outcome& outcome) {
    if (outcome.status != 401 || outcome.challenge.isEmpty() || !lastRequest_ || lastRequest_->answering)
        return false;
    QString name;
    QString password;
    if (!Event_AuthenticationRequired(realmOf(outcome.challenge), name, password)) return false;
    // The answer replaces the URL's preset header; it goes to this host only.
    Request retry = *lastRequest_;
    std::erase_if(retry.headers,
                  [](const std::string& header) { return header.rfind("Authorization:", 0) == 0; });
    retry.answering = true;
    retry.user = name;
    retry.password = password;
    retry.digest = outcome.challenge.startsWith(QLatin1String("digest"), Qt::CaseInsensitive);
    *lastRequest_ = retry;
    // This worker has posted its outcome but may not have returned yet, so its handle is kept for
    // the destructor to wait on.
    if (current_.isValid()) retired_.push_back(std::move(current_));
    launch(*lastRequest_, generation);
    return true;
}

void HTTPSocketAsync::launch(const Request& request, quint64 generation) {
    // The file is made here, before the transfer starts: a caller that
    // disconnects and removes its folder at once then removes the file too,
    // instead of racing a worker that is about to make it.
    std::shared_ptr<QFile> file;
    if (!request.filePath.isEmpty()) {
        file = std::make_shared<QFile>(request.filePath);
        // Truncating matters on a second attempt too: it discards the body of the 401 that the
        // first attempt wrote to the same file.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Outcome outcome;
            outcome.url = request.displayUrl;
            outcome.filePath = request.filePath;
            outcome.error = networkError(QStringLiteral("The file cannot be written: ") + request.filePath);
            post(generation, outcome);
            return;
        }
    }
    // The lambda copies the request and shares the file, so a later Get may replace lastRequest_
    // while this worker runs. The bare this pointer holds because the destructor waits for the
    // workers.
    current_ = platform::BackgroundWork::owner().start(
        QStringLiteral("HTTPSocketAsync"),
        [this, generation, request, file](const platform::BackgroundWork::CancelFlag& cancelled) {
            kits::ensureCurlReady();
            Outcome outcome;
            outcome.url = request.displayUrl;
            outcome.filePath = request.filePath;

            TransferState state;
            state.cancelled = &cancelled;
            state.largestReplyBytes = request.policy.largestReplyBytes;
            state.idleTimeoutMs = request.idleTimeoutMs;
            state.progress = [this, generation](qint64 received, qint64 total, QByteArray fresh) {
                // The bytes move to the main thread: this thread keeps no share in them.
                platform::postTo(this, [this, generation, received, total, fresh = std::move(fresh)] {
                    deliverProgress(generation, received, total, fresh);
                });
            };
            state.file = file.get();

            CURL* easy = curl_easy_init();
            state.easy = easy;
            curl_slist* headers = nullptr;
            for (const std::string& header : request.headers)
                headers = curl_slist_append(headers, header.c_str());
            char detail[CURL_ERROR_SIZE] = {};
            kits::applyNetworkPolicy(easy, request.policy);
            curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
            // The callbacks write into state on this worker's stack, which outlives them because
            // curl_easy_perform blocks until the transfer ends.
            kits::routeTransferTo(easy, &state);
            if (request.answering)
                kits::answerWithCredentials(easy, request.digest, request.user, request.password);
            const CURLcode code = curl_easy_perform(easy);
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            const char* contentType = nullptr;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
            // Copied before the cleanup below, since the text belongs to the curl handle.
            if (contentType != nullptr) outcome.contentType = QString::fromLatin1(contentType);
            curl_easy_cleanup(easy);
            curl_slist_free_all(headers);
            // Closing writes out buffered data before the outcome is posted, so a receiver of
            // FileReceived finds the whole file.
            if (file) file->close();
            if (cancelled.load()) return;

            // The flags are tested before the general code because an abort from a callback gives
            // only a generic libcurl error. A limit of 1500 ms reads as 1.5 seconds in the
            // message.
            if (state.idle) {
                outcome.error = SocketError{QStringLiteral("TimeoutException"),
                                            QStringLiteral("The server sent nothing for %1 seconds")
                                                .arg(request.idleTimeoutMs / 1000.0)};
            } else if (state.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                outcome.error = networkError(QStringLiteral("The reply is larger than %1 bytes")
                                                 .arg(request.policy.largestReplyBytes));
            } else if (state.longerThanAnnounced) {
                outcome.error = networkError(QStringLiteral("The reply is longer than its announced length"));
            } else if (state.writeFailed) {
                outcome.error =
                    networkError(QStringLiteral("The file cannot be written: ") + request.filePath);
            } else if (code == CURLE_OPERATION_TIMEDOUT) {
                outcome.error = SocketError{QStringLiteral("TimeoutException"), curlFailure(code, detail)};
            } else if (code != CURLE_OK) {
                outcome.error = networkError(curlFailure(code, detail));
            }
            if (outcome.error) {
                outcome.error->number = int(code);
            } else {
                // The HTTP status is passed on without being judged here; only a 401 carries its
                // challenge along.
                outcome.status = int(status);
                outcome.body = std::move(state.body);
                if (status == 401) outcome.challenge = state.challenge;
            }
            post(generation, std::move(outcome));
        });
}

// Called from workers and from the object's own thread. The outcome is stored before the call is
// queued, so takeOutcome finds it.
void HTTPSocketAsync::post(quint64 generation, Outcome outcome) {
    {
        std::lock_guard lock(outcomesMutex_);
        outcomes_[generation] = std::move(outcome);
    }
    QMetaObject::invokeMethod(this, "takeOutcome", Qt::QueuedConnection, Q_ARG(quint64, generation));
}

void HTTPSocketAsync::takeOutcome(quint64 generation) {
    Outcome outcome;
    {
        std::lock_guard lock(outcomesMutex_);
        const auto found = outcomes_.find(generation);
        if (found == outcomes_.end()) return;
        outcome = std::move(found->second);
        outcomes_.erase(found);
    }
    // Delivered after the lock is released, because a slot may call Get, which can reach post and
    // take the same lock.
    deliver(generation, outcome);
}

void HTTPSocketAsync::deliverProgress(quint64 generation, qint64 received, qint64 total,
                                      const QByteArray& newData) {
    if (generation == generation_) emit ReceiveProgress(received, total, newData);
}

// Ends in a retry or in one of three signals: Error, FileReceived or PageReceived.
void HTTPSocketAsync::deliver(quint64 generation, const Outcome& outcome) {
    // A transfer ended or replaced by a later Get reports nothing.
    if (generation != generation_) return;
    reapRetired();
    if (answerChallenge(generation, outcome)) return;
    if (outcome.error) {
        // The outcome is const, so a copy receives the address, filled in here once for all kinds
        // of failure.
        SocketError error = *outcome.error;
        error.url = outcome.url;
        emit Error(error);
    } else if (!outcome.filePath.isEmpty()) {
        emit FileReceived(outcome.url, outcome.status, outcome.filePath);
    } else {
        emit PageReceived(outcome.url, outcome.status, outcome.body, outcome.contentType);
    }
}

}  // namespace Tarn

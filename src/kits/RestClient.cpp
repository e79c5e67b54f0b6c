/*
 * A blocking HTTP client that keeps its libcurl connection open between requests. Connect() checks
 * the address, creates the handles and opens the connection with a HEAD request. The request
 * methods then go through Impl::request(), which checks its input, sets the easy handle up afresh,
 * lets perform() drive the transfer and turns the result into a reply or an error text. Callbacks
 * share state with that loop through Impl: they collect the body, note activity for the idle limit
 * and decide whether a new socket may be opened. Calls on one client must not overlap, as this
 * state has no lock.
 */
#include "kits/RestClient.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "kits/CurlTransferSetup.h"
#include "kits/HttpStatusText.h"
#include "kits/NetworkPolicy.h"

namespace kits {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Longest single wait inside the transfer loop; the idle check runs at least
// this often.
constexpr int kPollSliceMs = 50;

bool isValidHost(const QString& host) {
    static const QRegularExpression kName(
        QStringLiteral(R"(^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$|^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*$)"));
    return kName.match(host).hasMatch();
}

bool isValidVerb(const QString& verb) {
    static const QRegularExpression kToken(QStringLiteral("^[A-Za-z]{1,20}$"));
    return kToken.match(verb).hasMatch();
}

bool hasControlCharacters(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// The path goes into the URL as given, except that bytes outside ASCII are
// percent-encoded. Blanks and control characters are refused rather than
// letting them change the request line.
bool urlPath(const QString& pathWithQuery, std::string& out) {
    if (pathWithQuery.contains(' ') || hasControlCharacters(pathWithQuery)) return false;
    out.clear();
    if (!pathWithQuery.startsWith('/')) out.push_back('/');
    static const char* const kHex = "0123456789ABCDEF";
    // unsigned char matters: as a signed char, a byte above 0x7f would be negative and pass the
    // ASCII test. "é" is C3 A9 in UTF-8 and becomes %C3%A9. A % already in the path is ASCII and
    // stays, so an encoded path is not encoded twice.
    for (const unsigned char byte : pathWithQuery.toUtf8()) {
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
    }
    return true;
}

// Path without its query, for diagnostics: queries carry keys and tokens.
QString withoutQuery(const QString& pathWithQuery) { return pathWithQuery.section('?', 0, 0); }

}  // namespace

// SetConnectTimeoutMs() falls back to the class's constant while a new Impl takes the policy's, so
// the two must agree.
static_assert(RestClient::kDefaultConnectTimeoutMs == NetworkPolicy::kDefaultConnectTimeoutMs);

struct RestClient::Impl {
    // Trust, time-outs and reply limit of every transfer, set through the
    // client's setters: the program's policy until then.
    NetworkPolicy policy = NetworkPolicy::standard();
    int idleTimeoutMs = kDefaultIdleTimeoutMs;
    // Not owned; it must outlive the calls made while it is set. Null means no cancelling.
    const std::atomic<bool>* cancelFlag = nullptr;

    QString host;
    std::string baseUrl;  // scheme://host:port
    bool tls = true;
    bool autoReconnect = true;
    bool connected = false;
    bool allowNewConnection = true;
    bool newConnectionRefused = false;
    curl_socket_t openSocket = CURL_SOCKET_BAD;  // the one connection's socket

    CURLM* multi = nullptr;
    CURL* easy = nullptr;

    // Outcome of the last call.
    bool success = false;
    int statusCode = 0;
    QString statusText;
    QString contentType;
    QString errorText;

    // State of the transfer under way.
    std::string replyBody;
    // Set by FullRequestBytes: the reply's bytes are kept as they came.
    bool keepReplyBytes = false;
    QByteArray replyBytes;
    std::string reasonPhrase;
    SteadyClock::time_point lastActivity;
    curl_off_t lastDownloaded = 0;
    curl_off_t lastUploaded = 0;
    bool replyTooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Impl() { closeHandles(); }

    // Also called on half-made and already closed handles, hence the null tests and resets.
    // Closing the connections calls onCloseSocket() with this object, which is still whole, as the
    // body of ~Impl() runs before its members are destroyed.
    void closeHandles() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);  // closes cached connections
        easy = nullptr;
        multi = nullptr;
        connected = false;
    }

    bool createHandles() {
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (multi != nullptr && easy != nullptr) return true;
        closeHandles();
        errorText = QStringLiteral("Connect failed: libcurl could not be initialised");
        return false;
    }

    // Runs at the start of Connect() and of each request, so a call that fails early leaves
    // nothing of the one before. The error buffer is emptied too, since describeFailure() quotes
    // whatever it holds.
    void resetOutcome() {
        success = false;
        statusCode = 0;
        statusText.clear();
        contentType.clear();
        errorText.clear();
        replyBody.clear();
        reasonPhrase.clear();
        errorBuffer[0] = '\0';
        newConnectionRefused = false;
        replyTooLarge = false;
    }

    void markActivity() { lastActivity = SteadyClock::now(); }

    // The size is tested before appending, so replyBody does not grow past the limit: with a limit
    // of 10 and 8 bytes held, a piece of 2 is kept and one of 3 ends the transfer. A limit of 0
    // switches the test off.
    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const qint64 limit = impl->policy.largestReplyBytes;
        if (limit > 0 && static_cast<qint64>(impl->replyBody.size() + size * count) > limit) {
            impl->replyTooLarge = true;
            return 0;  // anything short of the full count ends the transfer
        }
        impl->replyBody.append(data, size * count);
        impl->markActivity();
        return size * count;
    }

    // libcurl passes one whole header line per call. In "HTTP/1.1 404 Not Found" the blanks at 8
    // and 12 lead to the reason "Not Found"; a status line without a second blank leaves the
    // reason empty, and recordStatus() then uses a standard text.
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* impl = static_cast<Impl*>(self);
        impl->markActivity();
        const std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line starts a new reply (after a 100 Continue, say).
            impl->replyBody.clear();
            impl->reasonPhrase.clear();
            const auto codeStart = line.find(' ');
            const auto reasonStart =
                codeStart == std::string::npos ? codeStart : line.find(' ', codeStart + 1);
            if (reasonStart != std::string::npos) {
                impl->reasonPhrase = line.substr(reasonStart + 1);
                while (!impl->reasonPhrase.empty() &&
                       (impl->reasonPhrase.back() == '\r' || impl->reasonPhrase.back() == '\n')) {
                    impl->reasonPhrase.pop_back();
                }
            }
        }
        return size * count;
    }

    // Comparing the counts keeps a call without progress from passing as activity. Sent bytes
    // count too, so a long upload does not look idle. Returning 0 lets the transfer go on.
    static int onProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
        auto* impl = static_cast<Impl*>(self);
        if (downloaded != impl->lastDownloaded || uploaded != impl->lastUploaded) {
            impl->lastDownloaded = downloaded;
            impl->lastUploaded = uploaded;
            impl->markActivity();
        }
        return 0;
    }

    // Without automatic reconnection only Connect() may open a socket, so a
    // request after a dropped connection fails instead of reconnecting.
    static curl_socket_t onOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
        auto* impl = static_cast<Impl*>(self);
        if (!impl->allowNewConnection) {
            // Remembered because libcurl itself reports just a failed connect; describeFailure()
            // turns the flag into the real reason.
            impl->newConnectionRefused = true;
            return CURL_SOCKET_BAD;
        }
        const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
        if (socket != CURL_SOCKET_BAD) impl->openSocket = socket;
        return socket;
    }

    static int onCloseSocket(void* self, curl_socket_t socket) {
        auto* impl = static_cast<Impl*>(self);
        if (impl->openSocket == socket) impl->openSocket = CURL_SOCKET_BAD;
        return ::close(socket);
    }

    // Acknowledge what arrived at once instead of after the delayed-ACK
    // timer: a server that writes a reply in pieces with Nagle on otherwise
    // waits up to 40 ms for each acknowledgement.
    void acknowledgeNow() const {
#ifdef TCP_QUICKACK
        if (openSocket == CURL_SOCKET_BAD) return;
        const int on = 1;
        ::setsockopt(openSocket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
    }

    // The reset wipes what the previous request set, such as its body mode and verb, but leaves
    // the cached connection alone. It has to come first, or it would undo the policy and the
    // callbacks. libcurl copies the URL, so url may be a temporary.
    void applyCommonOptions(const std::string& url) {
        curl_easy_reset(easy);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        applyNetworkPolicy(easy, policy);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        routeTransferTo(easy, this);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Impl::onOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Impl::onCloseSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    }

    bool stillConnecting() const {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        return pretransfer == 0;
    }

    // When idleExpired or cancelled is set, code is still CURLE_OK, so callers must look at the
    // flags as well.
    struct TransferResult {
        CURLcode code = CURLE_OK;
        bool idleExpired = false;
        bool cancelled = false;
    };

    bool cancelRequested() const { return cancelFlag != nullptr && cancelFlag->load(); }

    // Runs the prepared transfer to its end. With an idle limit, a pause
    // longer than idleTimeoutMs after the connection stands ends it.
    TransferResult perform(bool idleLimited) {
        TransferResult result;
        lastDownloaded = lastUploaded = 0;
        // Without a fresh time stamp, a client that rested between two requests would look idle at
        // once.
        markActivity();
        curl_multi_add_handle(multi, easy);
        // Each round lets libcurl work, looks for the end, checks the idle time and sleeps until a
        // socket is ready or the wait runs out. The cancel flag is read once a round, so raising
        // it takes effect after a wait of at most 50 ms.
        for (;;) {
            if (cancelRequested()) {
                result.cancelled = true;
                break;
            }
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result.code = CURLE_FAILED_INIT;
                break;
            }
            // Repeated each round because Linux does not keep this option set for good.
            acknowledgeNow();
            if (const auto done = finishedCode()) {
                result.code = *done;
                break;
            }
            int waitMs = kPollSliceMs;
            if (idleLimited) {
                if (stillConnecting()) markActivity();  // the connect time-out governs this phase
                const auto idleMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - lastActivity)
                        .count();
                if (idleMs > idleTimeoutMs) {
                    result.idleExpired = true;
                    break;
                }
                // With a limit of 1000 ms and 980 ms idle this waits 21 ms, just past the limit,
                // so the next round's test can succeed; with 100 ms idle it waits the full 50. The
                // lower bound of 1 avoids a busy loop.
                waitMs = static_cast<int>(std::clamp<long long>(idleTimeoutMs - idleMs + 1, 1, kPollSliceMs));
            }
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
        // Removing an unfinished transfer closes its connection, so a broken
        // reply never leaks into the next request.
        curl_multi_remove_handle(multi, easy);
        return result;
    }

    std::optional<CURLcode> finishedCode() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
        }
        return std::nullopt;
    }

    // Called for failed transfers too, so a reply that broke off still shows its status. A code of
    // 0 means no status line arrived, and the fields stay as resetOutcome() left them.
    void recordStatus() {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        statusCode = static_cast<int>(code);
        if (statusCode == 0) return;
        statusText = QString::fromUtf8(reasonPhrase).trimmed();
        if (statusText.isEmpty()) statusText = httpStatusText(statusCode);  // HTTP/2 has no reason phrase
        const char* type = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
        if (type != nullptr) contentType = QString::fromLatin1(type);
    }

    // The order matters: a cancelled or idle transfer still has code CURLE_OK, and an oversized
    // reply or a refused socket would otherwise show as libcurl's general write or connect error.
    QString describeFailure(const QString& what, const TransferResult& result) const {
        QString reason;
        if (result.cancelled) {
            reason = QStringLiteral("cancelled");
        } else if (result.idleExpired) {
            reason = QStringLiteral("no data for more than %1 ms").arg(idleTimeoutMs);
        } else if (replyTooLarge || result.code == CURLE_FILESIZE_EXCEEDED) {
            reason = QStringLiteral("the reply is larger than %1 bytes").arg(policy.largestReplyBytes);
        } else if (newConnectionRefused) {
            reason = QStringLiteral("the connection was closed and automatic reconnection is off");
        } else {
            reason = QString::fromUtf8(curl_easy_strerror(result.code));
            if (errorBuffer[0] != '\0') reason += QStringLiteral(" (%1)").arg(QString::fromUtf8(errorBuffer));
        }
        // One arg() call with three texts fills them in a single pass, so a %20 in the path is not
        // taken for a place marker.
        return QStringLiteral("%1 on %2 failed: %3").arg(what, QString::fromStdString(baseUrl), reason);
    }

    // One request on the open connection; body == nullptr sends none.
    QString request(const QString& verb, const QString& pathWithQuery, const QString* body,
                    const QString& contentType) {
        resetOutcome();
        const QString what = verb + ' ' + withoutQuery(pathWithQuery);
        // connected stays true when the service drops the connection later; libcurl then tries to
        // open a new one, which onOpenSocket() allows or refuses.
        if (!connected) {
            errorText = what + QStringLiteral(" failed: not connected");
            return {};
        }
        std::string path;
        if (!isValidVerb(verb) || !urlPath(pathWithQuery, path) || hasControlCharacters(contentType)) {
            errorText = what + QStringLiteral(" failed: invalid verb, path or content type");
            return {};
        }
        const std::string method = verb.toUpper().toStdString();
        applyCommonOptions(baseUrl + path);
        const bool sendsEmptyBody =
            body == nullptr && (method == "POST" || method == "PUT" || method == "PATCH");
        const QByteArray bodyBytes = body != nullptr ? body->toUtf8() : QByteArray();
        // An empty Expect line stops libcurl asking for a 100 Continue before larger bodies, which
        // costs a wait when the service ignores it.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        if (method == "HEAD" && body == nullptr) {
            // NOBODY, and not just the verb's name, tells libcurl to expect no reply body; it
            // would otherwise wait for the announced bytes.
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (body != nullptr || sendsEmptyBody) {
            // The size goes first: COPYPOSTFIELDS copies that many bytes at once and would
            // otherwise stop at the first zero byte.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyBytes.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, bodyBytes.constData());
            // An empty Content-Type line stops libcurl adding its form default.
            const std::string typeLine =
                body != nullptr ? "Content-Type: " + contentType.toStdString() : std::string("Content-Type:");
            headers = curl_slist_append(headers, typeLine.c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        // Name the verb unless it is the one libcurl sends for this body mode.
        const bool sendsBody = body != nullptr || sendsEmptyBody;
        const bool headOnly = method == "HEAD" && body == nullptr;
        const char* impliedVerb = headOnly ? "HEAD" : sendsBody ? "POST" : "GET";
        // PUT with a body differs from the implied POST, and DELETE without one from the implied
        // GET, so both are named; a plain GET or POST is not.
        if (method != impliedVerb) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        const TransferResult result = perform(/*idleLimited=*/true);
        // libcurl keeps a pointer to the list, not a copy, so the list lives until the transfer
        // ends and is detached before it is freed.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);

        recordStatus();
        // Success means that the transfer completed; the status code is not looked at, so callers
        // read ResponseStatusCode() for the service's verdict.
        success = result.code == CURLE_OK && !result.idleExpired && !result.cancelled;
        if (!success) {
            errorText = describeFailure(what, result);
            replyBody.clear();
            return {};
        }
        if (keepReplyBytes) {
            // Raw bytes bypass fromUtf8, which would replace sequences that are not valid UTF-8.
            replyBytes = QByteArray::fromStdString(replyBody);
            replyBody.clear();
            return {};
        }
        QString reply = QString::fromUtf8(replyBody);
        replyBody.clear();
        return reply;
    }
};

RestClient::RestClient() : impl_(std::make_unique<Impl>()) { ensureCurlReady(); }

RestClient::~RestClient() = default;

int RestClient::ConnectTimeoutMs() const { return impl_->policy.connectTimeoutMs; }

void RestClient::SetConnectTimeoutMs(int ms) {
    impl_->policy.connectTimeoutMs = ms > 0 ? ms : kDefaultConnectTimeoutMs;
}

int RestClient::IdleTimeoutMs() const { return impl_->idleTimeoutMs; }

void RestClient::SetIdleTimeoutMs(int ms) { impl_->idleTimeoutMs = ms > 0 ? ms : kDefaultIdleTimeoutMs; }

// 0 or less gives the default of 30000 ms; the policy's 0 for no deadline cannot be set here.
void RestClient::SetDeadlineMs(int ms) {
    impl_->policy.deadlineMs = ms > 0 ? ms : NetworkPolicy::kDefaultDeadlineMs;
}

QString RestClient::CaFile() const { return impl_->policy.caFile; }

void RestClient::SetCaFile(const QString& path) { impl_->policy.caFile = path; }

void RestClient::SetResumesTlsSessions(bool resume) { impl_->policy.resumeTlsSessions = resume; }

qint64 RestClient::LargestReplyBytes() const { return impl_->policy.largestReplyBytes; }

// A negative limit becomes 0, which means no limit.
void RestClient::SetLargestReplyBytes(qint64 bytes) {
    impl_->policy.largestReplyBytes = std::max<qint64>(bytes, 0);
}

void RestClient::SetCancelFlag(const std::atomic<bool>* flag) { impl_->cancelFlag = flag; }

bool RestClient::Connect(const QString& host, int port, bool tls, bool autoReconnect) {
    Impl& d = *impl_;
    d.closeHandles();
    d.resetOutcome();
    d.host = host;
    d.tls = tls;
    d.autoReconnect = autoReconnect;
    if (!isValidHost(host) || port < 1 || port > 65535) {
        d.baseUrl.clear();
        d.errorText = QStringLiteral("Connect failed: invalid host or port \"%1\":%2").arg(host).arg(port);
        return false;
    }
    const QString hostPart = host.contains(':') ? QStringLiteral("[%1]").arg(host) : host;
    d.baseUrl = QStringLiteral("%1://%2:%3").arg(tls ? "https" : "http", hostPart).arg(port).toStdString();
    if (!d.createHandles()) return false;

    // libcurl never reuses a connect-only connection for a request, so the
    // connection is opened by a small HEAD request; it then stays in the
    // cache for the first real request.
    d.allowNewConnection = true;
    d.applyCommonOptions(d.baseUrl + "/");
    curl_easy_setopt(d.easy, CURLOPT_NOBODY, 1L);
    // Overrides the policy's deadline, so it must follow applyCommonOptions(): the HEAD and its
    // reply get no longer than the connect time-out.
    curl_easy_setopt(d.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(d.policy.connectTimeoutMs));
    const Impl::TransferResult result = d.perform(/*idleLimited=*/false);

    curl_off_t handshakeDone = 0;
    curl_easy_getinfo(d.easy, tls ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &handshakeDone);
    // The HEAD itself may fail: once TLS, or TCP for plain http, has been set up, the client
    // counts as connected. The HEAD's status is not recorded, so statusCode stays 0 after
    // Connect().
    d.connected = !result.cancelled && (result.code == CURLE_OK || handshakeDone > 0);
    d.allowNewConnection = autoReconnect;
    d.replyBody.clear();
    d.success = d.connected;
    if (!d.connected) {
        d.errorText = d.describeFailure(QStringLiteral("Connect"), result);
        d.closeHandles();
    }
    return d.connected;
}

QString RestClient::FullRequestString(const QString& verb, const QString& pathWithQuery, const QString& body,
                                      const QString& contentType) {
    return impl_->request(verb, pathWithQuery, &body, contentType);
}

QString RestClient::FullRequestNoBody(const QString& verb, const QString& pathWithQuery) {
    return impl_->request(verb, pathWithQuery, nullptr, {});
}

// request() returns an empty text in this mode and leaves the bytes in replyBytes. The exchange
// empties that field, so a later failed call returns nothing old.
QByteArray RestClient::FullRequestBytes(const QString& verb, const QString& pathWithQuery) {
    impl_->keepReplyBytes = true;
    impl_->request(verb, pathWithQuery, nullptr, {});
    impl_->keepReplyBytes = false;
    return std::exchange(impl_->replyBytes, QByteArray());
}

bool RestClient::LastMethodSuccess() const { return impl_->success; }

int RestClient::ResponseStatusCode() const { return impl_->statusCode; }

QString RestClient::ResponseStatusText() const { return impl_->statusText; }

QString RestClient::ResponseContentType() const { return impl_->contentType; }

QString RestClient::LastErrorText() const { return impl_->errorText; }

QString RestClient::Host() const { return impl_->host; }

}  // namespace kits

/*
 * Posts one report with libcurl and turns the end of the transfer into an UploadOutcome. start()
 * moves the body into a background task, which calls the blocking run(); run() checks the address,
 * sets up one curl handle and waits for it. Meanwhile curl calls onConnectionUp, collect and
 * progress on that same thread, and they share the Transfer on run()'s stack.
 */
#include "bugreport/ReportUpload.h"

#include <curl/curl.h>

#include <QPointer>

#include "kits/NetworkPolicy.h"
#include "platform/BackgroundResult.h"

namespace BugReporter {
namespace {

// Its address is handed to curl as user data, so it must outlive curl_easy_perform(). The two
// pointers are borrowed from run()'s caller; only the body is owned.
struct Transfer {
    QByteArray body;
    bool tooLarge = false;
    const platform::BackgroundWork::CancelFlag* cancelled = nullptr;
    const std::function<void()>* connected = nullptr;
};

int onConnectionUp(void* user, char*, char*, int, int) {
    const auto* transfer = static_cast<Transfer*>(user);
    // Two tests are needed: the pointer may be null, and run()'s default argument is an empty
    // std::function, which would throw if called.
    if (transfer->connected != nullptr && *transfer->connected) (*transfer->connected)();
    return CURL_PREREQFUNC_OK;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Tested before the append, so the body never grows past the limit: exactly 1048576 bytes
    // still pass, one more ends the transfer.
    if (transfer->body.size() + static_cast<qint64>(bytes) > ReportUpload::kLargestReplyBytes) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer
    }
    transfer->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(user);
    // A value other than 0 makes curl abort, which run() reports as Failed. Without a flag the
    // upload cannot be cancelled.
    return transfer->cancelled != nullptr && transfer->cancelled->load() ? 1 : 0;
}

}  // namespace

bool UploadOutcome::accepted() const {
    // "ok, thanks" is accepted; "O" or an empty body is not.
    return kind == Kind::Reply && body.size() >= 2 && body.left(2).toUpper() == "OK";
}

// Qt leaves exactly the unreserved bytes as they are and writes upper-case hex.
QByteArray encodeFormValue(const QByteArray& value) { return value.toPercentEncoding(); }

QByteArray reportFormBody(const QByteArray& text, const QString& reason) {
    // Encoding keeps a "&" or "=" in the text from splitting the form: "a b&c" with reason "x+y"
    // gives "text=a%20b%26c&reason=x%2By".
    return "text=" + encodeFormValue(text) + "&reason=" + encodeFormValue(reason.toUtf8());
}

UploadOutcome ReportUpload::run(const QUrl& url, const QByteArray& body,
                                const platform::BackgroundWork::CancelFlag* cancelled,
                                const std::function<void()>& connected) {
    UploadOutcome outcome;
    if (!kits::addressAllowed(url)) {
        outcome.errorText = QStringLiteral("The report address is not allowed.");
        return outcome;
    }
    kits::ensureCurlReady();
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        outcome.errorText = QStringLiteral("No transfer could be made.");
        return outcome;
    }
    kits::NetworkPolicy policy = kits::NetworkPolicy::standard();
    policy.connectTimeoutMs = kConnectTimeoutMs;
    policy.deadlineMs = kDeadlineMs;
    policy.largestReplyBytes = kLargestReplyBytes;
    policy.maxRedirects = 0;
    kits::applyNetworkPolicy(easy, policy);

    Transfer transfer;
    transfer.cancelled = cancelled;
    transfer.connected = &connected;
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // An empty value removes the "Expect: 100-continue" header that curl may add to larger posts,
    // so the body goes out without waiting for an interim answer.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying the data, so body must stay unchanged until the
    // transfer ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onConnectionUp);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    // curl calls the progress function only with this switched off; without it the cancel flag
    // would go unread.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // A reply that stops coming in for this long ends the upload.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // 30000 ms become 30 s: less than one byte per second for that long counts as a timeout.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kIdleTimeoutMs / 1000));

    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    // Must come before the cleanup, which destroys the handle the status is read from.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);

    if (code == CURLE_OK) {
        outcome.kind = UploadOutcome::Kind::Reply;
        outcome.status = static_cast<int>(status);
        outcome.body = std::move(transfer.body);
        return outcome;
    }
    outcome.kind =
        code == CURLE_COULDNT_RESOLVE_HOST ? UploadOutcome::Kind::HostNotFound : UploadOutcome::Kind::Failed;
    outcome.errorCode = static_cast<int>(code);
    // A body refused by collect() would otherwise show curl's general write error, so the flag
    // picks the clearer text.
    outcome.errorText = transfer.tooLarge ? QStringLiteral("The reply was too large.")
                                          : QString::fromUtf8(curl_easy_strerror(code));
    return outcome;
}

platform::BackgroundWork::Handle ReportUpload::start(const QUrl& url, QByteArray body, QObject* receiver,
                                                     std::function<void()> onConnected,
                                                     std::function<void(const UploadOutcome&)> onDone) {
    return platform::startForReceiver(
        QStringLiteral("report upload"), receiver,
        [url, body = std::move(body), receiver = QPointer<QObject>(receiver),
         onConnected = std::move(onConnected)](const platform::BackgroundWork::CancelFlag& cancelled) {
            // The inner lambda may capture by reference because run() returns only after its last
            // call.
            return run(url, body, &cancelled, [&] {
                if (!cancelled && onConnected) platform::postTo(receiver, onConnected);
            });
        },
        std::move(onDone));
}

}  // namespace BugReporter

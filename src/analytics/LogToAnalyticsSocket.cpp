/*
 * Wraps one hit as a ready-to-run libcurl POST and gathers its reply. The constructor encodes the
 * body and configures the easy handle; the transfer itself is run by whoever adds that handle to a
 * multi handle. Once it completes, PageReceived() joins the hit's text and the reply into a log
 * line.
 */
#include "analytics/LogToAnalyticsSocket.h"

#include <curl/curl.h>

#include <QUrl>

#include "analytics/AnalyticsHits.h"
#include "kits/NetworkPolicy.h"

namespace analytics {

namespace {

// Replies of the collection service are tiny; anything larger is not one.
constexpr size_t kMaxReplyBytes = 64 * 1024;

}  // namespace

LogToAnalyticsSocket::LogToAnalyticsSocket(const QueuedHit& hit, const PostTarget& target)
    : LogData(hit.logData), body_(FormEncode(hit.parameters)) {
    // The same rule as every address of the program: plain http only to
    // this computer.
    if (!kits::addressAllowed(QUrl(QString::fromStdString(target.url)))) return;
    // Reached for an allowed address; otherwise easy_ stays null, which makes
    // AnalyticsPosts::start() drop the hit.
    easy_ = curl_easy_init();
    if (!easy_) return;
    headers_ = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");

    kits::NetworkPolicy policy;
    policy.caFile = QString::fromStdString(target.caFile);
    policy.connectTimeoutMs = static_cast<int>(target.connectTimeoutMs);
    policy.deadlineMs = static_cast<int>(target.transferTimeoutMs);
    policy.largestReplyBytes = kMaxReplyBytes;
    kits::applyNetworkPolicy(easy_, policy);
    curl_easy_setopt(easy_, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the data, so body_ must stay unchanged until the
    // transfer ends.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &LogToAnalyticsSocket::collectReply);
    // The callback gets this raw pointer, so the object must keep its address while the transfer
    // runs.
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    // Every hit has its own connection.
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
}

LogToAnalyticsSocket::~LogToAnalyticsSocket() {
    // The handle still refers to the header list, so it is freed first.
    if (easy_) curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
}

std::string LogToAnalyticsSocket::PageReceived() const {
    return "GA: " + LogData + "; result: " + ReplyLogText(content_);
}

size_t LogToAnalyticsSocket::collectReply(char* data, size_t size, size_t count, void* self) {
    auto* socket = static_cast<LogToAnalyticsSocket*>(self);
    const size_t bytes = size * count;
    // With 65,000 bytes held, another 1,000 would pass the 65,536 limit; returning 0 makes libcurl
    // fail the transfer, and no reply is logged.
    if (socket->content_.size() + bytes > kMaxReplyBytes) return 0;  // ends the transfer as failed
    socket->content_.append(data, bytes);
    return bytes;
}

}  // namespace analytics

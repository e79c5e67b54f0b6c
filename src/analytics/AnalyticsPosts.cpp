/*
 * Drives many posts at once from a single thread through one libcurl multi handle. start() hands a
 * post over, runFor() moves all of them along, and finishCompleted() retires those that ended and
 * reports the replies. The map owns each post under its easy handle, which is how a completion
 * message finds its way back. Apart from wake(), everything here belongs to the sender thread.
 */
#include "analytics/AnalyticsPosts.h"

#include <curl/curl.h>

#include <algorithm>
#include <thread>

#include "analytics/LogToAnalyticsSocket.h"

namespace analytics {

namespace {

// A burst of hits (start-up, several windows opening) should not open a
// connection per hit all at once; the rest wait their turn inside libcurl.
constexpr long kMaxConnections = 4;

}  // namespace

AnalyticsPosts::AnalyticsPosts(ReplyHandler onReply)
    : onReply_(std::move(onReply)), multi_(curl_multi_init()) {
    if (multi_) curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaxConnections);
}

AnalyticsPosts::~AnalyticsPosts() {
    // Handles leave the multi handle before their sockets free them, and the multi handle goes
    // last.
    for (auto& [easy, socket] : posts_) curl_multi_remove_handle(multi_, easy);
    posts_.clear();
    if (multi_) curl_multi_cleanup(multi_);
}

void AnalyticsPosts::start(std::unique_ptr<LogToAnalyticsSocket> socket) {
    CURL* easy = socket->handle();
    if (!multi_ || !easy || curl_multi_add_handle(multi_, easy) != CURLM_OK) return;  // hit dropped
    posts_.emplace(easy, std::move(socket));
}

void AnalyticsPosts::runFor(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    // woken_ is never reset, so later calls return without touching the posts.
    while (!woken_) {
        int running = 0;
        if (multi_) {
            curl_multi_perform(multi_, &running);
            finishCompleted();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        if (multi_) {
            curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::max<long long>(left.count(), 1)),
                            nullptr);
        } else {
            // Without a multi handle nothing can interrupt the wait, so it sleeps in short slices
            // to notice woken_.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(50)));
        }
    }
}

void AnalyticsPosts::wake() {
    // The flag is set before the wakeup; otherwise the loop could use up the wakeup, still read
    // false and poll again.
    woken_ = true;
    if (multi_) curl_multi_wakeup(multi_);
}

void AnalyticsPosts::finishCompleted() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        // Read before the handle is removed, since removal invalidates the message.
        const bool replied = message->data.result == CURLE_OK;
        curl_multi_remove_handle(multi_, easy);
        auto found = posts_.find(easy);
        if (found == posts_.end()) continue;
        std::unique_ptr<LogToAnalyticsSocket> socket = std::move(found->second);
        posts_.erase(found);
        // A post that failed before any reply leaves no trace.
        if (replied) onReply_(socket->PageReceived());
    }
}

}  // namespace analytics

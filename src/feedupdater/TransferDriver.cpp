#include "feedupdater/TransferDriver.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QUrl>
#include <algorithm>

#include "kits/NetworkPolicy.h"

namespace feedupdater {

TransferDriver& TransferDriver::instance() {
    // Lives as long as the process: transfers may still end while it quits.
    static TransferDriver* driver = new TransferDriver();
    return *driver;
}

TransferDriver::TransferDriver() {
    kits::ensureCurlReady();
    multi_ = curl_multi_init();
    timer_.setInterval(kPeriodMs);
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &TransferDriver::CURLMultiTimerAction);
}

void TransferDriver::add(TransferPtr transfer) {
    const QUrl url(transfer->OptionURL, QUrl::StrictMode);
    if (!kits::addressAllowed(url)) {
        // Never connected: https only, plain http to this computer alone.
        const bool wellFormed = url.isValid() && !url.host().isEmpty();
        static const char kWhy[] =
            "Address refused: only https addresses, or http on this computer, are fetched.\n";
        transfer->takeDebugText(kWhy, sizeof(kWhy) - 1);
        refused_.push_back(
            {std::move(transfer), wellFormed ? CURLE_UNSUPPORTED_PROTOCOL : CURLE_URL_MALFORMAT});
    } else {
        transfer->prepare();
        if (curl_multi_add_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(transfer->handle())) ==
            CURLM_OK)
            running_.push_back(std::move(transfer));
        else
            refused_.push_back({std::move(transfer), CURLE_FAILED_INIT});
    }
    if (!timer_.isActive()) timer_.start();
}

void TransferDriver::CURLMultiTimerAction() {
    if (advancing_) return;  // libcurl refuses a nested call of its multi interface
    std::vector<Refused> ended;
    ended.swap(refused_);
    advancing_ = true;
    int stillRunning = 0;
    auto* multi = static_cast<CURLM*>(multi_);
    // Keep moving while bytes are waiting, for part of one period; when
    // they still are, the next step comes as soon as the event loop has
    // had its turn instead of a period later, so a large download is not
    // paced by the timer.
    QElapsedTimer step;
    step.start();
    curl_multi_perform(multi, &stillRunning);
    bool moreWaiting = false;
    while (stillRunning > 0) {
        int ready = 0;
        if (curl_multi_wait(multi, nullptr, 0, 0, &ready) != CURLM_OK || ready == 0) break;
        if (step.elapsed() >= kBusyMs) {
            moreWaiting = true;
            break;
        }
        curl_multi_perform(multi, &stillRunning);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const int result = message->data.result;
        curl_multi_remove_handle(multi, easy);
        auto it = std::find_if(running_.begin(), running_.end(),
                               [easy](const TransferPtr& t) { return t->handle() == easy; });
        if (it == running_.end()) continue;
        ended.push_back({*it, result});
        running_.erase(it);
    }
    advancing_ = false;
    if (running_.empty() && refused_.empty()) {
        timer_.stop();
    } else if (moreWaiting && !soonQueued_) {
        soonQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            soonQueued_ = false;
            CURLMultiTimerAction();
        });
    }

    // Outside the advance step: a handler may open a box, and the event loop
    // inside it may tick the driver again.
    for (Refused& end : ended) {
        end.transfer->noteFinished(end.result);
        if (end.transfer->Finished) end.transfer->Finished(*end.transfer, end.result);
    }
}

}  // namespace feedupdater

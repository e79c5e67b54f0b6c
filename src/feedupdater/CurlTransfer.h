#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "kits/NetworkPolicy.h"

namespace feedupdater {

// One transfer of the feed updater (CURLSMBS): libcurl easy handle, the
// collected body and debug text, and the handlers the driver calls on the
// main thread. Made with the common options by UpdaterEngine::CURLConfigure
// and run by UpdaterEngine::CURLRun.
class CurlTransfer {
public:
    // Called inside the driver's advance step; true asks the transfer to abort.
    using ProgressHandler = std::function<bool(CurlTransfer& transfer, qint64 dlTotal, qint64 dlNow)>;
    // Called once, after the driver's advance step has returned.
    using FinishedHandler = std::function<void(CurlTransfer& transfer, int result)>;

    // Largest debug text kept; the rest of a long trace is dropped.
    static constexpr qint64 kLargestDebugBytes = 256 * 1024;

    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    QString OptionURL;
    QString OptionProxy;
    bool CollectOutputData = false;
    bool CollectDebugData = false;
    // Bodies larger than this end the transfer (bodyTooLarge()); 0: no limit.
    qint64 largestBody = 0;
    // Whole-transfer deadline; 0: none (a stalled transfer still ends after
    // a minute without a byte).
    int deadlineMs = kits::NetworkPolicy::kDefaultDeadlineMs;
    // Takes the body instead of OutputData when set; false ends the transfer (bodySinkFailed()).
    std::function<bool(const char* data, qint64 bytes)> BodySink;

    ProgressHandler Progress;
    FinishedHandler Finished;
    // Set to stop the transfer; it then finishes as aborted.
    bool Cancel = false;

    QByteArray OutputData;
    QByteArray DebugData;
    // The HTTP status of the last response; 0 when none arrived.
    long GetInfoResponseCode() const;
    // The body grew past largestBody (or announced more) and was cut off.
    bool bodyTooLarge() const { return tooLarge_; }
    bool bodySinkFailed() const { return sinkFailed_; }

    // For the driver and the common options.
    void* handle() const { return easy_; }
    void prepare();
    void noteFinished(int result);

    // libcurl's callbacks land here.
    bool takeBody(const char* data, qint64 bytes);
    void takeDebugText(const char* data, qint64 bytes);
    bool progressAsksAbort(qint64 dlTotal, qint64 dlNow);

private:
    void* easy_ = nullptr;
    qint64 received_ = 0;  // body bytes taken so far
    bool tooLarge_ = false;
    bool sinkFailed_ = false;
};

using TransferPtr = std::shared_ptr<CurlTransfer>;

}  // namespace feedupdater

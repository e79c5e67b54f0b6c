#pragma once

#include <QObject>
#include <QTimer>
#include <vector>

#include "feedupdater/CurlTransfer.h"

namespace feedupdater {

// The one libcurl multi handle of the process (CURLMulti), advanced from a
// 20 ms timer on the main thread (CURLMultiTimer). Finished handlers run
// after the advance step has returned, so a handler may open a modal box;
// the driver never advances from inside its own step. The timer runs only
// while transfers are under way.
class TransferDriver : public QObject {
    Q_OBJECT

public:
    static constexpr int kPeriodMs = 20;
    // Longest stretch one step keeps reading while data keeps arriving.
    static constexpr int kBusyMs = 10;

    // Created on first use and kept until the process ends.
    static TransferDriver& instance();

    // Starts the transfer (AddCURL). A transfer the driver refuses, or whose
    // address is not allowed, finishes at the next tick with a libcurl error.
    void add(TransferPtr transfer);

    int runningCount() const { return static_cast<int>(running_.size() + refused_.size()); }
    bool timerActive() const { return timer_.isActive(); }

private:
    TransferDriver();
    void CURLMultiTimerAction();

    struct Refused {
        TransferPtr transfer;
        int result;
    };

    void* multi_ = nullptr;
    QTimer timer_;
    bool advancing_ = false;
    bool soonQueued_ = false;
    std::vector<TransferPtr> running_;
    std::vector<Refused> refused_;
};

}  // namespace feedupdater

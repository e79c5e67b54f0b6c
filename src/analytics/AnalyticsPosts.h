#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace analytics {

class LogToAnalyticsSocket;
typedef void CURLM;
typedef void CURL;

// The posts in flight, driven by the sender thread between its passes.
// Each post runs until its reply arrives, it fails or it times out; a
// failure drops the hit quietly and never holds up the others.
class AnalyticsPosts {
public:
    // Called on the sender thread with the log line of each reply received.
    using ReplyHandler = std::function<void(std::string logLine)>;

    explicit AnalyticsPosts(ReplyHandler onReply);
    // Abandons whatever is still in flight.
    ~AnalyticsPosts();

    AnalyticsPosts(const AnalyticsPosts&) = delete;
    AnalyticsPosts& operator=(const AnalyticsPosts&) = delete;

    void start(std::unique_ptr<LogToAnalyticsSocket> socket);
    // Moves the posts along for the whole duration, returning early only
    // once wake() has been called.
    void runFor(std::chrono::milliseconds duration);
    // Ends a runFor() in progress (and every later one) at once. Any thread.
    void wake();

    size_t inFlight() const { return posts_.size(); }

private:
    void finishCompleted();

    ReplyHandler onReply_;
    CURLM* multi_ = nullptr;
    std::map<CURL*, std::unique_ptr<LogToAnalyticsSocket>> posts_;
    std::atomic<bool> woken_{false};
};

}  // namespace analytics

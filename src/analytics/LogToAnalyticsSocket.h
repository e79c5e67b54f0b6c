#pragma once

#include <string>

#include "analytics/AnalyticsHit.h"

typedef void CURL;
struct curl_slist;

namespace analytics {

// Where hits go and how the connection is checked.
struct PostTarget {
    std::string url;     // https://host:port/collect
    std::string caFile;  // empty: the system's trusted roots
    long connectTimeoutMs = 5000;
    long transferTimeoutMs = 15000;
};

// One post of one hit on its own connection. Built and driven on the
// sender thread only.
class LogToAnalyticsSocket {
public:
    LogToAnalyticsSocket(const QueuedHit& hit, const PostTarget& target);
    ~LogToAnalyticsSocket();

    LogToAnalyticsSocket(const LogToAnalyticsSocket&) = delete;
    LogToAnalyticsSocket& operator=(const LogToAnalyticsSocket&) = delete;

    // The hit as readable text, kept for the reply's log line.
    std::string LogData;

    // The transfer, ready to be added to a multi handle; null when libcurl
    // could not make one or the address is refused (see kits::addressAllowed).
    CURL* handle() const { return easy_; }

    // The log line for a reply that arrived, whatever its status.
    std::string PageReceived() const;

private:
    static size_t collectReply(char* data, size_t size, size_t count, void* self);

    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string body_;
    std::string content_;
};

}  // namespace analytics

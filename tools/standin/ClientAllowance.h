#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace standin {

// What one client may ask of a route that needs no sign-in: at most
// `requests` at once, refilled evenly over `window` (so a client that used
// them all waits window / requests for the next one, not a whole window),
// and at most `totalBytes` of request bodies over the whole run (0: no
// total).
struct Allowance {
    std::int64_t requests = 0;
    std::chrono::seconds window{60};
    std::int64_t totalBytes = 0;
};

// Counts the requests of each client (see clientOf) against one allowance.
// Safe to call from every worker thread.
class ClientAllowance {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Granted, TooFrequent, TooMuch };

    explicit ClientAllowance(Allowance allowance) : allowance_(allowance) {}

    // Counts one request of bodyBytes from address, unless it is refused.
    Verdict take(const std::string& address, std::int64_t bodyBytes, Clock::time_point now = Clock::now());

private:
    struct Client {
        Clock::time_point refilled;
        double requestsLeft = 0;
        std::int64_t bytes = 0;
    };

    void refill(Client& client, Clock::time_point now) const;

    Allowance allowance_;
    std::mutex mutex_;
    std::unordered_map<std::string, Client> clients_;
};

}  // namespace standin

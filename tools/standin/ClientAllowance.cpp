#include "ClientAllowance.h"

namespace standin {

ClientAllowance::Verdict ClientAllowance::take(const std::string& address, std::int64_t bodyBytes) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    Client& client = clients_[address];
    if (client.requests == 0 || now - client.windowStart >= allowance_.window) {
        client.windowStart = now;
        client.requests = 0;
    }
    if (client.requests >= allowance_.requests) return Verdict::TooFrequent;
    if (allowance_.totalBytes > 0 && client.bytes + bodyBytes > allowance_.totalBytes)
        return Verdict::TooMuch;
    ++client.requests;
    client.bytes += bodyBytes;
    return Verdict::Granted;
}

}  // namespace standin

/*
 * Keeps a token bucket and a running byte total for each client, in a map guarded by one mutex.
 * take finds or makes the client's entry, refills its bucket for the time passed, tests both
 * limits and charges them only when it grants, so a refused request costs nothing.
 */
#include "ClientAllowance.h"

#include <algorithm>

#include "ClientAddress.h"

namespace standin {

ClientAllowance::Verdict ClientAllowance::take(const std::string& address, std::int64_t bodyBytes,
                                               Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto [entry, isNew] = clients_.try_emplace(clientOf(address));
    Client& client = entry->second;
    if (isNew) {
        client.refilled = now;
        client.requestsLeft = static_cast<double>(allowance_.requests);
    }
    refill(client, now);
    if (client.requestsLeft < 1) return Verdict::TooFrequent;
    if (allowance_.totalBytes > 0 && client.bytes + bodyBytes > allowance_.totalBytes)
        return Verdict::TooMuch;
    client.requestsLeft -= 1;
    client.bytes += bodyBytes;
    return Verdict::Granted;
}

void ClientAllowance::refill(Client& client, Clock::time_point now) const {
    // The default for now is read before the lock is taken, so another thread may already have
    // refilled to a later time.
    if (now <= client.refilled) return;
    const std::chrono::duration<double> elapsed = now - client.refilled;
    // With 60 requests over 60 seconds, 1.5 seconds earn 1.5 requests; the fraction is kept for
    // later.
    const double earned = elapsed / allowance_.window * static_cast<double>(allowance_.requests);
    client.requestsLeft = std::min(static_cast<double>(allowance_.requests), client.requestsLeft + earned);
    client.refilled = now;
}

}  // namespace standin

/*
 * Caps the open connections of each client by keeping, under one mutex, a list of entries per
 * client with the oldest at the front. admit adds an entry, after raising the eviction of a
 * waiting one if the client is at its limit; setBusy marks it busy or waiting; release takes it
 * out. An evicted connection stays listed until it is released, so a list can be longer than the
 * limit.
 */
#include "ConnectionGuard.h"

#include <algorithm>

#include "ClientAddress.h"

namespace standin {

bool ConnectionGuard::admit(int fd, const std::string& address, Eviction& evicted) {
    std::lock_guard lock(mutex_);
    auto& open = connections_[clientOf(address)];
    // With a limit of 4 and one of four entries evicted, 3 count and a newcomer fits without
    // another eviction.
    const auto counted =
        std::count_if(open.begin(), open.end(), [](const Entry& e) { return !e.evicted->raised(); });
    if (static_cast<size_t>(counted) >= limit_) {
        auto waiting = std::find_if(open.begin(), open.end(),
                                    [](const Entry& e) { return !e.busy && !e.evicted->raised(); });
        if (waiting == open.end()) return false;
        // Its worker wakes and ends that connection, answering a request it
        // had begun to read; it releases the entry.
        waiting->evicted->raise();
    }
    open.push_back({fd, false, &evicted});
    return true;
}

void ConnectionGuard::setBusy(int fd, bool busy) {
    std::lock_guard lock(mutex_);
    for (auto& [address, open] : connections_) {
        for (auto& entry : open) {
            if (entry.fd != fd) continue;
            entry.busy = busy;
            // This runs under the same lock as admit, so admit either raised the eviction before,
            // and it is withdrawn here, or finds the entry busy and passes it over.
            if (busy && entry.evicted->raised()) entry.evicted->withdraw();
        }
    }
}

void ConnectionGuard::release(int fd) {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        auto& open = it->second;
        const auto before = open.size();
        open.remove_if([fd](const Entry& e) { return e.fd == fd; });
        if (open.size() == before) continue;
        // Erasing invalidates the iterator, so the loop must not go on after this.
        if (open.empty()) connections_.erase(it);
        return;
    }
}

}  // namespace standin

#include "ConnectionGuard.h"

#include <sys/socket.h>

#include <algorithm>

#include "ClientAddress.h"

namespace standin {

bool ConnectionGuard::admit(int fd, const std::string& address) {
    std::lock_guard lock(mutex_);
    auto& open = connections_[clientOf(address)];
    if (open.size() >= limit_) {
        auto idle = std::find_if(open.begin(), open.end(), [](const Entry& e) { return !e.busy; });
        if (idle == open.end()) return false;
        // Wakes its worker, whose read then fails; that worker releases it.
        ::shutdown(idle->fd, SHUT_RDWR);
        open.erase(idle);
    }
    open.push_back({fd, false});
    return true;
}

void ConnectionGuard::setBusy(int fd, bool busy) {
    std::lock_guard lock(mutex_);
    for (auto& [address, open] : connections_) {
        for (auto& entry : open) {
            if (entry.fd == fd) entry.busy = busy;
        }
    }
}

void ConnectionGuard::release(int fd) {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        auto& open = it->second;
        open.remove_if([fd](const Entry& e) { return e.fd == fd; });
        if (open.empty()) {
            connections_.erase(it);
            return;
        }
    }
}

}  // namespace standin

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "Eviction.h"

namespace standin {

// Keeps count of the open connections of each client (see clientOf), so
// that one client cannot hold every worker. When a client is at its limit,
// its oldest connection that is still waiting for a request (or for the
// rest of its request header) is evicted to make room; when all of its
// connections are busy, the new one is refused. On the loopback listener
// every connection is this computer's, so the limit is the listener's
// total, and the workers past it stay free to admit a new connection and
// read its request, or to turn it away with an answer.
class ConnectionGuard {
public:
    explicit ConnectionGuard(size_t perClientLimit) : limit_(perClientLimit) {}

    // Admits the connection on socket fd from address, or returns false.
    // evicted is raised, by a later admit, when this connection is to make
    // room; it must outlive the connection's entry (see release).
    bool admit(int fd, const std::string& address, Eviction& evicted);
    // The connection has a whole request header and is being answered. A
    // connection evicted a moment before has won the race: it stays.
    void markBusy(int fd) { setBusy(fd, true); }
    // The connection waits for its next request again.
    void markWaiting(int fd) { setBusy(fd, false); }
    // Forgets the connection; call before closing fd, so that the number
    // cannot be reused while it is still listed.
    void release(int fd);

private:
    void setBusy(int fd, bool busy);

    struct Entry {
        int fd;
        bool busy;
        Eviction* evicted;  // an evicted entry no longer counts
    };

    size_t limit_;
    std::mutex mutex_;
    // Per client, oldest first.
    std::map<std::string, std::list<Entry>> connections_;
};

}  // namespace standin

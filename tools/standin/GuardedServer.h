#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "ConnectionGuard.h"
#include "SocketCloser.h"

namespace standin {

// The HTTP(S) server with the connection handling a public service needs:
// a request (header and body) must arrive within a time limit once it has
// begun, a reply must be taken within another, an idle connection is
// closed, and one client holds at most a set number of connections (see
// ConnectionGuard), well below the number of workers. Without these, a few clients sending
// one byte every few seconds held every worker. A connection turned away
// for that limit, or evicted while its request was on the way, is answered
// 503 with Retry-After, not closed unanswered.
class GuardedServer : public httplib::Server {
public:
    struct Settings {
        size_t workers = 64;
        size_t connectionsPerClient = 32;
        std::chrono::milliseconds perOperation{5000};  // one wait for the peer
        std::chrono::milliseconds idle{5000};          // between requests
        std::chrono::milliseconds requestRead{10000};  // handshake, or header and body
        std::chrono::milliseconds replyWrite{30000};   // a whole reply
        size_t requestsPerConnection = 100;
    };

    // Plain HTTP.
    explicit GuardedServer(Settings settings);
    // HTTPS with the given certificate chain and key; throws when they
    // cannot be loaded.
    GuardedServer(Settings settings, const std::filesystem::path& certificate,
                  const std::filesystem::path& key);
    ~GuardedServer() override;

    // Connections the kernel queues for the server until it accepts them.
    // The HTTP layer listens with a queue of 5; a burst past the queue had
    // its connection requests dropped, and their clients tried again only
    // a second later.
    static constexpr int kAcceptBacklog = 256;
    // Call after binding, before listening: deepens the queue.
    bool deepenAcceptBacklog();

private:
    bool process_and_close_socket(socket_t sock) override;
    void serve(int fd, SSL* ssl, const Eviction& evicted);
    void turnAway(int fd, SSL* ssl);
    void setUp();

    Settings settings_;
    SSL_CTX* tls_ = nullptr;
    ConnectionGuard guard_;
    SocketCloser closer_;
};

}  // namespace standin

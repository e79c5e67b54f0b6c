#include "GuardedServer.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "DeadlineStream.h"
#include "HttplibTables.h"

namespace standin {

namespace {

// How long a connection turned away at once may take for its TLS handshake
// and for its answer: refusing should cost a worker little.
constexpr std::chrono::milliseconds kTurnAwayTime{2000};

// Set when a reply says "Connection: close" (its request's body was left
// unread), so the connection ends after it.
thread_local bool closeAfterReply = false;

SSL_CTX* makeTlsContext(const std::filesystem::path& certificate, const std::filesystem::path& key) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) throw std::runtime_error("no TLS context");
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
    if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error("the TLS certificate or key cannot be loaded");
    }
    return context;
}

// SO_REUSEADDR alone: a stand-in restarted on its port binds at once though
// connections of the one before linger, yet a port another stand-in listens
// on stays that one's. The HTTP layer's default is SO_REUSEPORT, with which
// a second stand-in bound the same port and took part of the first one's
// connections.
void reuseAddressOnly(socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

GuardedServer::GuardedServer(Settings settings) : settings_(settings), guard_(settings.connectionsPerClient) {
    setUp();
}

GuardedServer::GuardedServer(Settings settings, const std::filesystem::path& certificate,
                             const std::filesystem::path& key)
    : settings_(settings), tls_(makeTlsContext(certificate, key)), guard_(settings.connectionsPerClient) {
    setUp();
}

GuardedServer::~GuardedServer() {
    if (tls_) SSL_CTX_free(tls_);
}

bool GuardedServer::deepenAcceptBacklog() {
    const socket_t listening = svr_sock_;
    return listening != INVALID_SOCKET && ::listen(listening, kAcceptBacklog) == 0;
}

void GuardedServer::setUp() {
    fillHttplibTables();
    const size_t workers = settings_.workers;
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    set_socket_options(reuseAddressOnly);
    set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.get_header_value("Connection") == "close") closeAfterReply = true;
    });
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    closeAfterReply = false;
    Eviction evicted;
    const bool admitted = guard_.admit(sock, remoteAddressOf(sock), evicted);
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    SSL* ssl = tls_ ? SSL_new(tls_) : nullptr;
    if (!tls_ || (ssl && SSL_set_fd(ssl, sock) == 1)) {
        if (admitted) {
            serve(sock, ssl, evicted);
        } else {
            turnAway(sock, ssl);
        }
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    // Released while the socket is still open, so its number is not reused
    // while it is listed.
    if (admitted) guard_.release(sock);
    if (closeAfterReply) {
        closer_.closeAfterDraining(sock);
    } else {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }
    return true;
}

void GuardedServer::serve(int fd, SSL* ssl, const Eviction& evicted) {
    using Clock = DeadlineStream::Clock;
    DeadlineStream stream(fd, ssl, {settings_.perOperation, &svr_sock_, &evicted});
    if (!stream.handshake(Clock::now() + settings_.requestRead)) return;
    // Marked busy once a whole request header has come, before its body is
    // read and before it is routed, so it is never evicted while answered.
    auto setUpRequest = [this, fd, ssl](httplib::Request& req) {
        req.ssl = ssl;
        guard_.markBusy(fd);
    };
    for (size_t left = settings_.requestsPerConnection; left > 0; --left) {
        if (!stream.waitForRequest(settings_.idle)) {
            // A new connection is opened for a request, which may be on its
            // way: it is told to try again. One kept open after a reply just
            // closes, as idle connections do.
            const bool fresh = left == settings_.requestsPerConnection;
            if (fresh && stream.evicted()) closeAfterReply = stream.turnAway(Clock::now() + kTurnAwayTime);
            break;
        }
        auto start = Clock::now();
        stream.beginRequest(start + settings_.requestRead, start + settings_.replyWrite);
        bool closed = false;
        closeAfterReply = false;
        bool ok = process_request(stream, left == 1, closed, setUpRequest);
        guard_.markWaiting(fd);
        if (stream.evicted()) {
            // Evicted while its request was on the way: that request is
            // turned away with an answer.
            if (!stream.replied()) closeAfterReply = stream.turnAway(Clock::now() + kTurnAwayTime);
            break;
        }
        if (!ok || closed || closeAfterReply || svr_sock_ == INVALID_SOCKET) break;
    }
}

// Every connection this client may hold is busy with a request: this one
// is answered 503 with Retry-After at once, without reading its request.
void GuardedServer::turnAway(int fd, SSL* ssl) {
    using Clock = DeadlineStream::Clock;
    const Eviction notEvicted;
    DeadlineStream stream(fd, ssl, {settings_.perOperation, &svr_sock_, &notEvicted});
    const auto deadline = Clock::now() + kTurnAwayTime;
    if (stream.handshake(deadline)) closeAfterReply = stream.turnAway(deadline);
}

}  // namespace standin

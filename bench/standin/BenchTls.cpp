/*
 * Runs TLS over sockets the caller has connected, using one shared client context that holds the
 * trusted CA. TrustedStandinCa installs that context and later removes it; a TlsStream made while
 * there is none is not ok, and its calls return false. The stream makes its socket non-blocking,
 * so an OpenSSL call that cannot go on hands its result to waitAfter, which polls within the one
 * deadline set for handshake, sending and receiving.
 */
#include "BenchTls.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>

#include <memory>
#include <mutex>

namespace bench {

namespace {

std::mutex contextMutex;
std::shared_ptr<SSL_CTX> trustedContext;  // of the stand-in running now

std::shared_ptr<SSL_CTX> currentContext() {
    std::lock_guard lock(contextMutex);
    return trustedContext;
}

enum class Wait { Again, Failed, TimedOut };

// Waits for the socket as the last TLS call asked of it.
Wait waitAfter(SSL* ssl, int fd, int result, std::chrono::steady_clock::time_point deadline) {
    // Must directly follow the failed call on the same thread. The error decides the direction,
    // since TLS may need to read during a write or write during a read.
    const int error = SSL_get_error(ssl, result);
    const short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
    // An orderly TLS close lands here too, so Failed is also how receiveAll learns that the reply
    // is complete.
    if (events == 0) return Wait::Failed;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd p{fd, events, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return Wait::TimedOut;
    return Wait::Again;
}

}  // namespace

TrustedStandinCa::TrustedStandinCa(const QString& caFile) {
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context ||
        SSL_CTX_load_verify_locations(context.get(), caFile.toLocal8Bit().constData(), nullptr) != 1)
        return;
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    std::lock_guard lock(contextMutex);
    trustedContext = std::move(context);
    ok_ = true;
}

TrustedStandinCa::~TrustedStandinCa() {
    // A stream still shaking hands keeps its own reference.
    std::lock_guard lock(contextMutex);
    // An object that failed to load installed nothing, so it must not clear a context set by
    // another.
    if (ok_) trustedContext.reset();
}

TlsStream::TlsStream(int fd, std::chrono::steady_clock::time_point deadline) : fd_(fd), deadline_(deadline) {
    const std::shared_ptr<SSL_CTX> context = currentContext();
    if (!context) return;
    ssl_ = SSL_new(context.get());
    if (!ssl_) return;
    // Set before the handshake: the CA check alone would accept a certificate that the same CA
    // signed for another address.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    SSL_set_fd(ssl_, fd_);
    for (;;) {
        const int result = SSL_connect(ssl_);
        if (result == 1) {
            ok_ = true;
            return;
        }
        if (waitAfter(ssl_, fd_, result, deadline_) != Wait::Again) return;
    }
}

TlsStream::~TlsStream() {
    if (ssl_) SSL_free(ssl_);
}

bool TlsStream::sendAll(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (ok_ && sent < bytes.size()) {
        // After a wait, sent has not moved, so the call is repeated with the same bytes and
        // length, as OpenSSL requires.
        const int n = SSL_write(ssl_, bytes.constData() + sent, static_cast<int>(bytes.size() - sent));
        if (n > 0) {
            sent += n;
        } else if (waitAfter(ssl_, fd_, n, deadline_) != Wait::Again) {
            return false;
        }
    }
    return ok_;
}

bool TlsStream::receiveAll(QByteArray& into, bool& timedOut) {
    if (!ok_) return false;
    char buffer[65536];
    for (;;) {
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
            continue;
        }
        // A close without TLS's own goodbye still ends the reply.
        const Wait wait = waitAfter(ssl_, fd_, n, deadline_);
        if (wait == Wait::Failed) return true;
        if (wait == Wait::TimedOut) {
            timedOut = true;
            return false;
        }
    }
}

}  // namespace bench

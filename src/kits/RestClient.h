#pragma once

#include <QString>
#include <atomic>
#include <memory>

namespace kits {

// Blocking REST client over one keep-alive connection (libcurl underneath).
//
// Usage: set the time-outs, Connect(), then any number of requests. Every
// failure is a value: the request methods return "" and LastMethodSuccess()
// turns false, with a readable LastErrorText(). Nothing throws.
//
// TLS always verifies the peer certificate and the host name. The trusted
// roots are the CA file of the service settings (QUORVANE_CA_FILE) when one
// is set, the system store otherwise; SetCaFile() overrides per client.
// Transfers follow kits::applyNetworkPolicy. A client that opts in with
// SetResumesTlsSessions() resumes the TLS session of an earlier client that
// did too (same trusted roots only); the connection itself is always new.
//
// One client belongs to one thread at a time.
class RestClient {
public:
    static constexpr int kDefaultConnectTimeoutMs = 30000;
    static constexpr int kDefaultIdleTimeoutMs = 30000;
    static inline const QString kJsonContentType = QStringLiteral("application/json");

    RestClient();
    ~RestClient();
    RestClient(const RestClient&) = delete;
    RestClient& operator=(const RestClient&) = delete;

    // Time allowed for TCP connect plus TLS handshake (and, in Connect(), the
    // first reply). 0 or less selects kDefaultConnectTimeoutMs.
    int ConnectTimeoutMs() const;
    void SetConnectTimeoutMs(int ms);

    // Longest pause allowed while a request is sent or its reply is read;
    // a longer pause ends the request. 0 or less selects kDefaultIdleTimeoutMs.
    int IdleTimeoutMs() const;
    void SetIdleTimeoutMs(int ms);

    // Longest a whole request (connect, send, reply) may take; a longer one
    // fails as a network error. 0 or less selects the network policy's.
    void SetDeadlineMs(int ms);

    // Trusted roots in PEM form; empty means the system store.
    QString CaFile() const;
    void SetCaFile(const QString& path);

    // Whether this client resumes the TLS sessions of earlier clients that
    // also do (off by default). For clients used on one thread only: the
    // main thread's service clients.
    void SetResumesTlsSessions(bool resume);

    // Largest reply body a request accepts; a longer one ends the transfer
    // and fails the request rather than returning a cut body. The network
    // policy's largest reply by default; 0 or less means no limit.
    qint64 LargestReplyBytes() const;
    void SetLargestReplyBytes(qint64 bytes);

    // A flag another thread may raise to end the call under way (and any
    // later one) within a fraction of a second; the call then fails. The
    // flag must outlive the client. nullptr: calls cannot be cancelled.
    void SetCancelFlag(const std::atomic<bool>* flag);

    // Opens the connection (TCP, and the TLS handshake when tls is set) and
    // keeps it for the requests that follow. With autoReconnect a connection
    // the server has dropped is made anew by the next request; without it
    // that request fails. host is a bare name or IP address.
    bool Connect(const QString& host, int port, bool tls, bool autoReconnect);

    // Sends verb + pathWithQuery with body (UTF-8) and returns the reply body
    // for every HTTP status; "" when no complete reply arrived.
    QString FullRequestString(const QString& verb, const QString& pathWithQuery, const QString& body,
                              const QString& contentType = kJsonContentType);
    // The same without a request body.
    QString FullRequestNoBody(const QString& verb, const QString& pathWithQuery);
    // The same, with the reply body's bytes as they came (pictures).
    QByteArray FullRequestBytes(const QString& verb, const QString& pathWithQuery);

    // True when the last call completed: Connect() connected, or a request
    // got a whole HTTP reply (whatever its status).
    bool LastMethodSuccess() const;
    // Status of the last request's reply; 0 when none arrived.
    int ResponseStatusCode() const;
    // Reason phrase of that reply ("OK", "Not Found"...); "" when none arrived.
    QString ResponseStatusText() const;
    // Its Content-Type header ("text/html; charset=windows-1251"); "" when
    // it had none or none arrived.
    QString ResponseContentType() const;
    // Diagnostic text of the last call; "" after a success. Never holds the
    // query part of a path, which may carry keys or tokens.
    QString LastErrorText() const;
    // Host name given to the last Connect().
    QString Host() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kits

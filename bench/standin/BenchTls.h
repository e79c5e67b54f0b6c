// TLS for the bench's requests, when its stand-ins serve TLS as the program
// meets the service: each connection trusts only the CA of the stand-in
// that runs at the time, and checks the certificate is for 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

struct ssl_st;

namespace bench {

// While it lives, every TlsStream checks the server against the CA file of
// the stand-in now running (the bench runs one at a time), which owns it.
class TrustedStandinCa {
public:
    explicit TrustedStandinCa(const QString& caFile);
    ~TrustedStandinCa();
    TrustedStandinCa(const TrustedStandinCa&) = delete;
    TrustedStandinCa& operator=(const TrustedStandinCa&) = delete;

    // False when the file could not be read; nothing is trusted then.
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// A TLS session over a connected socket, which it neither owns nor closes.
class TlsStream {
public:
    // Shakes hands within the time left to deadline; ok() tells.
    TlsStream(int fd, std::chrono::steady_clock::time_point deadline);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    bool ok() const { return ok_; }
    bool sendAll(const QByteArray& bytes);
    // Appends what arrives until the server closes (true) or deadline
    // passes (false, timedOut set).
    bool receiveAll(QByteArray& into, bool& timedOut);

private:
    int fd_;
    std::chrono::steady_clock::time_point deadline_;
    ssl_st* ssl_ = nullptr;
    bool ok_ = false;
};

}  // namespace bench

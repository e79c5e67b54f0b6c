#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kits/NetworkPolicy.h"
#include "platform/BackgroundWork.h"

namespace Tarn {

// The self-updater's HTTP client for blocking requests, with asynchronous
// forms besides. Every request is made over TLS with the certificate checked
// (plain http only to this computer), forbids caching, and takes a user name
// and password written into the address out of it, offering them only when
// that address's server asks; any other user-info is dropped unsent. The
// blocking forms hold the calling thread for up to the time-out given in
// whole seconds; the asynchronous ones run on background work and report
// through the signals on the socket's thread.
class HTTPSSocket : public QObject {
    Q_OBJECT

public:
    using Headers = QMap<QString, QString>;  // names in lower case
    // Lets a user of the socket answer a challenge before the address's
    // own credentials: (realm, response headers, user, password) -> answered.
    using AuthenticationHandler = std::function<bool(const QString&, const Headers&, QString&, QString&)>;

    static constexpr int kUnlimitedRedirects = 20;
    static constexpr qint64 kLargestBodyBytes = 16 * 1024 * 1024;
    static constexpr qint64 kLargestFileBytes = kits::NetworkPolicy::kLargestDownloadBytes;

    explicit HTTPSSocket(QObject* parent = nullptr);
    // Ends an asynchronous request under way and waits for its work to stop.
    ~HTTPSSocket() override;

    // Every request over TLS, whatever the address's scheme.
    bool ForceSecure = false;
    AuthenticationHandler AuthenticationRequired;

    QString Get(const QString& address, int timeoutSeconds);
    bool Get(const QString& address, const QString& filePath, int timeoutSeconds);
    std::optional<Headers> GetHeaders(const QString& address, int timeoutSeconds);
    QString SendRequest(const QString& method, const QString& address, int timeoutSeconds);
    bool SendRequest(const QString& method, const QString& address, const QString& filePath,
                     int timeoutSeconds);

    // Follows "Location" headers with header requests, at most limit hops
    // (kUnlimitedRedirects when limit is 0 or less), and returns the final
    // address, trimmed. A relative location is resolved against the address
    // that sent it, without that address's credentials; a step from https
    // down to http is not taken.
    QString GetRedirectAddress(const QString& address, int timeoutSeconds, int limit);

    // Asynchronous forms: each ends the asynchronous request under way and
    // returns at once. Bodies arrive in PageReceived, files in
    // DownloadComplete, header-only replies in HeadersReceived, failures in
    // Error.
    void Get(const QString& address);
    void Get(const QString& address, const QString& filePath);
    void GetHeaders(const QString& address);
    void SendRequest(const QString& method, const QString& address);
    void SendRequest(const QString& method, const QString& address, const QString& filePath);
    // Ends the asynchronous request under way; none of its signals follow.
    void Disconnect();

    // The handler of a server's challenge: this socket's own
    // AuthenticationRequired first, then the address's credentials.
    bool Event_AuthenticationRequired(const QString& realm, const Headers& headers, QString& name,
                                      QString& password);

signals:
    void PageReceived(const QString& url, int httpStatus, const Tarn::HTTPSSocket::Headers& headers,
                      const QByteArray& content);
    void DownloadComplete(const QString& url, int httpStatus, const Tarn::HTTPSSocket::Headers& headers,
                          const QString& filePath);
    void HeadersReceived(const QString& url, int httpStatus, const Tarn::HTTPSSocket::Headers& headers);
    // code: libcurl's code of the failure.
    void Error(int code, const QString& message);

public:
    int HTTPStatusCode() const { return status_; }
    // libcurl's code of the last failed request; 0 after a success.
    int ErrorCode() const { return errorCode_; }
    QString LastErrorText() const { return errorText_; }
    // What the latest request was prepared with.
    bool IsSecure() const { return secure_; }
    int Port() const { return port_; }
    QStringList RequestHeaders() const;
    QString Username() const { return username_; }
    QString Password() const { return password_; }

private:
    struct Reply;
    struct Request;
    struct Outcome;
    // Credentials out, TLS and port chosen; "" when the address is refused.
    QString SetSecure(const QString& address);
    std::optional<Reply> perform(const QString& method, const QString& address, const QString& filePath,
                                 int timeoutSeconds, bool headersOnly);
    void startAsync(const QString& method, const QString& address, const QString& filePath, bool headersOnly);
    void launch(quint64 generation);
    Q_INVOKABLE void takeOutcome(quint64 generation);
    void deliver(const Outcome& outcome);

    QString username_;
    QString password_;
    bool secure_ = false;
    int port_ = 80;
    int status_ = 0;
    int errorCode_ = 0;
    QString errorText_;

    // The asynchronous request under way; outcomes cross from the worker
    // under the lock.
    quint64 generation_ = 0;
    std::unique_ptr<Request> request_;
    std::mutex outcomeMutex_;
    std::unique_ptr<Outcome> outcome_;
    platform::BackgroundWork::Handle current_;
    std::vector<platform::BackgroundWork::Handle> retired_;
};

}  // namespace Tarn

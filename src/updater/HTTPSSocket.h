#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Tarn {

// The self-updater's blocking HTTP client. Every request is made over TLS
// with the certificate checked (plain http only to this computer), forbids
// caching, and takes a user name and password written into the address out
// of it, offering them only when that address's server asks. Blocks the
// calling thread for up to the time-out given in whole seconds.
class HTTPSSocket : public QObject {
    Q_OBJECT

public:
    using Headers = QMap<QString, QString>;  // names in lower case
    // Lets a user of the socket answer a challenge before the address's
    // own credentials: (realm, response headers, user, password) -> answered.
    using AuthenticationHandler = std::function<bool(const QString&, const Headers&, QString&, QString&)>;

    static constexpr int kUnlimitedRedirects = 20;
    static constexpr qint64 kLargestBodyBytes = 16 * 1024 * 1024;
    static constexpr qint64 kLargestFileBytes = qint64(2) * 1024 * 1024 * 1024;

    explicit HTTPSSocket(QObject* parent = nullptr);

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
    // Credentials out, TLS and port chosen; "" when the address is refused.
    QString SetSecure(const QString& address);
    std::optional<Reply> perform(const QString& method, const QString& address, const QString& filePath,
                                 int timeoutSeconds, bool headersOnly);

    QString username_;
    QString password_;
    bool secure_ = false;
    int port_ = 80;
    int status_ = 0;
    int errorCode_ = 0;
    QString errorText_;
};

}  // namespace Tarn

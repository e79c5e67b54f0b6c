#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kits/NetworkPolicy.h"
#include "platform/BackgroundWork.h"

namespace Tarn {

// A failed transfer, as the socket's Error event reports it.
struct SocketError {
    QString className;  // "NetworkException" or "TimeoutException"
    QString message;
    // libcurl's code of the failure (0 when it came from elsewhere).
    int number = 0;
    // The address the request went to, credentials taken out.
    QString url;
};

// The self-updater's HTTP client. Each Get ends the transfer under way and
// starts a new one on background work; its results arrive as events on the
// thread that owns the socket (the main thread). Every request validates the
// server's certificate, forbids caching, and sends a user name and password
// written into the URL as Basic authorisation (to that URL's host only). Its
// events name the URL as it was sent: without any credentials.
// Only https addresses are fetched, and plain http to this computer.
class HTTPSocketAsync : public QObject {
    Q_OBJECT

public:
    static constexpr int kIdleTimeoutMs = 30000;
    static constexpr int kMostRedirects = 5;
    // Lets the owner answer a server's challenge before the URL's own
    // credentials: (realm, name, password) -> answered.
    using AuthenticationHandler = std::function<bool(const QString& realm, QString& name, QString& password)>;

    explicit HTTPSocketAsync(QObject* parent = nullptr);
    // Ends the transfer and waits for its work to stop.
    ~HTTPSocketAsync() override;

    // Starts a GET of url; the body arrives in PageReceived, with the
    // reply's Content-Type header ("" when it had none).
    void Get(const QString& url);
    // Starts a GET of url into the file at filePath; the end arrives in
    // FileReceived. An empty filePath raises NilObjectException before any
    // request is sent.
    void Get(const QString& url, const QString& filePath);
    // Ends the transfer under way; none of its events arrive afterwards.
    void Disconnect();

    // Transfer limits: the largest body taken (0: none) and how long the
    // server may send nothing before the transfer fails. A body longer than
    // the length its server announced fails as well.
    void SetLargestReplyBytes(qint64 bytes) { largestReplyBytes_ = bytes; }
    qint64 LargestReplyBytes() const { return largestReplyBytes_; }
    void SetIdleTimeoutMs(int milliseconds) { idleTimeoutMs_ = milliseconds; }
    void SetConnectTimeoutMs(int milliseconds) { connectTimeoutMs_ = milliseconds; }

    AuthenticationHandler AuthenticationRequired;
    // Answers a server's challenge of the latest Get: the owner's handler
    // first, then the URL's credentials; false leaves it unanswered.
    bool Event_AuthenticationRequired(const QString& realm, QString& name, QString& password);

    // The request headers and URL credentials of the latest Get.
    const QStringList& RequestHeaders() const { return requestHeaders_; }
    const QString& Username() const { return Username_; }
    const QString& Password() const { return Password_; }
    // The address the latest Get sent to, credentials taken out.
    const QString& RequestUrl() const { return requestUrl_; }

signals:
    void PageReceived(const QString& url, int httpStatus, const QByteArray& content,
                      const QString& contentType);
    void FileReceived(const QString& url, int httpStatus, const QString& filePath);
    void Error(const Tarn::SocketError& err);
    // newData: the bytes that arrived since the previous report.
    void ReceiveProgress(qint64 bytesReceived, qint64 totalBytes, const QByteArray& newData);

private:
    struct Outcome;
    struct Request;
    void start(const QString& url, const QString& filePath);
    void launch(const Request& request, quint64 generation);
    // A challenge of the first attempt answered: true when a second one started.
    bool answerChallenge(quint64 generation, const Outcome& outcome);
    void SetSecure(QString& url);
    // Workers leave their outcome here and post only its generation: the
    // event carries plain numbers, and the outcome crosses under a lock.
    void post(quint64 generation, Outcome outcome);
    Q_INVOKABLE void takeOutcome(quint64 generation);
    void deliverProgress(quint64 generation, qint64 received, qint64 total, const QByteArray& newData);
    void deliver(quint64 generation, const Outcome& outcome);
    void reapRetired();

    QString Username_;
    QString Password_;
    QString requestUrl_;
    QStringList requestHeaders_;
    std::unique_ptr<Request> lastRequest_;
    qint64 largestReplyBytes_ = kits::NetworkPolicy::kDefaultLargestReplyBytes;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    int connectTimeoutMs_ = kits::NetworkPolicy::kDefaultConnectTimeoutMs;

    quint64 generation_ = 0;
    std::mutex outcomesMutex_;
    std::map<quint64, Outcome> outcomes_;
    platform::BackgroundWork::Handle current_;
    std::vector<platform::BackgroundWork::Handle> retired_;
};

}  // namespace Tarn

Q_DECLARE_METATYPE(Tarn::SocketError)

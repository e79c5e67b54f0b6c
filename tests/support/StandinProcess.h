#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

// Runs the local cloud stand-in ($QUORVANE_STANDIN) for the lifetime of the
// object: HTTPS on a free loopback port, test control switched on, data in
// a temporary folder unless one is given. The process is stopped in the
// destructor.
class StandinProcess {
public:
    struct Config {
        QString dataFolder;            // empty: a fresh temporary folder
        QString siteFolder;            // empty: the program's own site pages
        QString apiKey;                // empty: the program's default key
        int tokenLifetimeSeconds = 0;  // 0: the stand-in's default
        bool plainHttp = false;
        qint64 memberQuotaBytes = 0;    // 0: the stand-in's default
        qint64 sessionsQuotaBytes = 0;  // 0: the stand-in's default
        qint64 databaseQuotaBytes = 0;  // 0: the stand-in's default
        qint64 mostAccounts = 0;        // 0: the stand-in's default
        // Limits per client address (every test is 127.0.0.1); 0: so high
        // that the suites, which sign up and post a great deal, never meet them.
        qint64 signupsPerHour = 0;
        qint64 openRequestsPerMinute = 0;
        qint64 openBytesPerClient = 0;
        int peerWaitSeconds = 0;  // 0: the stand-in's default
    };

    StandinProcess();
    explicit StandinProcess(Config config);
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    // $QUORVANE_STANDIN, or the stand-in built with the tests when unset.
    static QString binaryPath();

    // True once the stand-in has said it listens.
    bool isRunning() const;
    // Why the last start failed, for test messages.
    QString errorText() const { return error_; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }
    bool tls() const { return !config_.plainHttp; }
    // "https://127.0.0.1:PORT" ("http" with plainHttp).
    QString baseUrl() const;
    QString caFile() const;
    QString apiKey() const;
    QString dataFolder() const { return dataFolder_; }

    // Stops and starts again on the same port with the same data.
    bool restart();
    void stop();
    // The running stand-in's process id, 0 when it is not running.
    qint64 processId() const { return isRunning() ? process_->processId() : 0; }

    // Test control.
    bool expireAllTokens();
    // Token issue and expiry times stand at the given second from now on.
    bool fixTokenClock(qint64 secondsSinceEpoch);
    // The next count requests (HEAD probes aside) get status and body; an
    // empty body stands for {"error":"Injected failure"}.
    bool failNext(int count, int status, const QByteArray& body = {});
    // The next count replies (HEAD probes aside) are held back.
    bool stallNext(int count, int milliseconds);
    bool disableUser(const QString& emailOrLocalId);
    QJsonArray hits();
    // Stored bug reports: {"reason","text","received_at"}, oldest first.
    QJsonArray reports();

private:
    bool start(int port);
    bool control(const QString& verb, const QString& path, const QByteArray& body,
                 QByteArray* reply = nullptr);

    Config config_;
    std::unique_ptr<QTemporaryDir> tempDir_;
    QString dataFolder_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    QString error_;
};

// Points every QUORVANE_* service variable at the stand-in for the lifetime
// of the object and restores the previous values afterwards.
class ScopedStandinEnvironment {
public:
    explicit ScopedStandinEnvironment(const StandinProcess& standin);
    ~ScopedStandinEnvironment();
    ScopedStandinEnvironment(const ScopedStandinEnvironment&) = delete;
    ScopedStandinEnvironment& operator=(const ScopedStandinEnvironment&) = delete;

private:
    void set(const char* name, const QString& value);

    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

}  // namespace testing_support

/*
 * Runs a local server as a child process and lets tests steer it over HTTP. The constructor picks
 * the data folder and calls start(), which turns the configuration into arguments, launches the
 * program and reads its standard output until a line names the port. Test-control calls go through
 * control(), which opens a new client connection to that port each time. A second class points
 * environment variables at the server and later puts the old values back; it needs a server that
 * has already started, as the port is part of the address.
 */
#include "StandinProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "ChildProcesses.h"
#include "EventWait.h"
#include "kits/RestClient.h"

namespace testing_support {

namespace {

// Generous, because sanitizer builds start slowly.
constexpr int kStartTimeoutMs = kProcessWaitMs;
constexpr int kStopTimeoutMs = 5000;
const char* const kDefaultApiKey = "Kq3vT8mWz1RbN5xPd7LhY2cFg9JsU4eVo6Ai0Qw";

}  // namespace

StandinProcess::StandinProcess() : StandinProcess(Config{}) {}

// A failed start does not throw and its result is dropped here, so a test has to ask isRunning()
// before relying on the server.
StandinProcess::StandinProcess(Config config) : config_(std::move(config)) {
    if (config_.dataFolder.isEmpty()) {
        tempDir_ = std::make_unique<QTemporaryDir>();
        dataFolder_ = tempDir_->path();
    } else {
        dataFolder_ = config_.dataFolder;
    }
    if (config_.siteFolder.isEmpty()) config_.siteFolder = QStringLiteral(QUORVANE_STANDIN_SITE_DIR);
    start(0);
}

StandinProcess::~StandinProcess() { stop(); }

// port_ keeps its value after stop(), so the port alone proves nothing; the process must also
// exist and be running.
bool StandinProcess::isRunning() const {
    return process_ && process_->state() == QProcess::Running && port_ > 0;
}

QString StandinProcess::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls() ? "https" : "http").arg(port_);
}

QString StandinProcess::caFile() const { return tls() ? dataFolder_ + QStringLiteral("/ca.pem") : QString(); }

QString StandinProcess::apiKey() const {
    return config_.apiKey.isEmpty() ? QString::fromLatin1(kDefaultApiKey) : config_.apiKey;
}

QString StandinProcess::binaryPath() {
    QString program = qEnvironmentVariable("QUORVANE_STANDIN");
    return program.isEmpty() ? QStringLiteral(QUORVANE_STANDIN_BUILT) : program;
}

// Port 0 asks for a free port, as the constructor does; restart() passes the earlier number
// instead. The result is true only once the output has named a port above 0.
bool StandinProcess::start(int port) {
    error_.clear();
    const QString program = binaryPath();
    QStringList args{QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"), dataFolder_,
                     QStringLiteral("--test-control"),
                     // Password hashing at full strength would dominate sanitizer runs.
                     QStringLiteral("--hash-iterations"), QStringLiteral("1000")};
    if (!config_.siteFolder.isEmpty()) args << QStringLiteral("--site") << config_.siteFolder;
    if (!config_.apiKey.isEmpty()) args << QStringLiteral("--api-key") << config_.apiKey;
    if (config_.tokenLifetimeSeconds > 0) {
        args << QStringLiteral("--token-lifetime") << QString::number(config_.tokenLifetimeSeconds);
    }
    if (config_.plainHttp) args << QStringLiteral("--plain-http");
    if (config_.peerWaitSeconds > 0)
        args << QStringLiteral("--peer-wait") << QString::number(config_.peerWaitSeconds);
    if (config_.memberQuotaBytes > 0) {
        args << QStringLiteral("--member-quota") << QString::number(config_.memberQuotaBytes);
    }
    if (config_.sessionsQuotaBytes > 0) {
        args << QStringLiteral("--sessions-quota") << QString::number(config_.sessionsQuotaBytes);
    }
    if (config_.databaseQuotaBytes > 0) {
        args << QStringLiteral("--database-quota") << QString::number(config_.databaseQuotaBytes);
    }
    if (config_.mostAccounts > 0)
        args << QStringLiteral("--account-limit") << QString::number(config_.mostAccounts);
    // Zero or a negative setting means the high fallback: signupsPerHour 0 passes 1000000, while 5
    // passes 5. These three limits are therefore passed on every start, unlike the quotas above,
    // which are left out when 0.
    const auto limit = [](qint64 configured, qint64 unmet) {
        return QString::number(configured > 0 ? configured : unmet);
    };
    args << QStringLiteral("--signup-limit") << limit(config_.signupsPerHour, 1'000'000)
         << QStringLiteral("--request-limit") << limit(config_.openRequestsPerMinute, 1'000'000)
         << QStringLiteral("--client-bytes") << limit(config_.openBytesPerClient, 1'000'000'000'000);

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave the server running: it would keep
    // ctest's output pipe open and stall the whole run.
    testing_support::tieToThisProcess(*process_);
    process_->start(program, args);
    if (!process_->waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(program, process_->errorString());
        return false;
    }
    const QByteArray marker = "listening on ";
    QByteArray output;
    bool listening = false;
    const auto saidItListens = [&] {
        // Reads what has come, waiting for nothing.
        process_->waitForReadyRead(0);
        // canReadLine() holds back a line until it is complete, so a port number cut in two by
        // buffering is never parsed.
        while (!listening && process_->canReadLine()) {
            QByteArray line = process_->readLine().trimmed();
            output += line + '\n';
            if (line.startsWith(marker)) {
                port_ = line.mid(line.lastIndexOf(':') + 1).toInt();
                listening = true;
            }
        }
        return listening;
    };
    const ::testing::AssertionResult said = waitFor(
        "the stand-in to say it listens", saidItListens, kStartTimeoutMs, {},
        [&] { return process_->state() == QProcess::NotRunning; }, Events::Held);
    if (listening) return port_ > 0;
    error_ =
        QStringLiteral("%1; output: %2").arg(QString::fromUtf8(said.message()), QString::fromUtf8(output));
    stop();
    return false;
}

// stop() leaves port_ and the temporary folder alone, so the new process gets the same port and
// data. If no port was ever learned, port_ is still 0 and a free one is asked for.
bool StandinProcess::restart() {
    int port = port_;
    stop();
    return start(port);
}

// Asks the process to end, waits up to 5 seconds, then kills it and waits up to 5 more. Dropping
// process_ makes a second call return at once, so the destructor may follow an explicit stop().
void StandinProcess::stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(kStopTimeoutMs)) {
            process_->kill();
            process_->waitForFinished(kStopTimeoutMs);
        }
    }
    process_.reset();
}

// True only when the request succeeded with status 200. When given, reply is filled with whatever
// text came back, even on another status, but stays untouched if the connection fails. For GET the
// body is not sent.
bool StandinProcess::control(const QString& verb, const QString& path, const QByteArray& body,
                             QByteArray* reply) {
    kits::RestClient client;
    client.SetCaFile(caFile());
    client.SetConnectTimeoutMs(kEventWaitMs);
    client.SetIdleTimeoutMs(kEventWaitMs);
    if (!client.Connect(host(), port_, tls(), true)) return false;
    QString text = verb == QLatin1String("GET")
                       ? client.FullRequestNoBody(verb, path)
                       : client.FullRequestString(verb, path, QString::fromUtf8(body));
    if (reply) *reply = text.toUtf8();
    return client.LastMethodSuccess() && client.ResponseStatusCode() == 200;
}

bool StandinProcess::expireAllTokens() { return control("POST", "/__test/expire-tokens", "{}"); }

bool StandinProcess::fixTokenClock(qint64 secondsSinceEpoch) {
    QJsonObject request{{"seconds", secondsSinceEpoch}};
    return control("POST", "/__test/clock", QJsonDocument(request).toJson(QJsonDocument::Compact));
}

bool StandinProcess::failNext(int count, int status, const QByteArray& body) {
    QJsonObject request{{"count", count}, {"status", status}};
    if (!body.isEmpty()) request.insert("body", QString::fromUtf8(body));
    return control("POST", "/__test/fail-next", QJsonDocument(request).toJson(QJsonDocument::Compact));
}

bool StandinProcess::stallNext(int count, int milliseconds) {
    QJsonObject request{{"count", count}, {"ms", milliseconds}};
    return control("POST", "/__test/stall-next", QJsonDocument(request).toJson(QJsonDocument::Compact));
}

bool StandinProcess::disableUser(const QString& emailOrLocalId) {
    QJsonObject request{{"user", emailOrLocalId}};
    return control("POST", "/__test/disable-user", QJsonDocument(request).toJson(QJsonDocument::Compact));
}

QJsonArray StandinProcess::hits() {
    QByteArray reply;
    if (!control("GET", "/__test/hits", {}, &reply)) return {};
    return QJsonDocument::fromJson(reply).array();
}

QJsonArray StandinProcess::reports() {
    QByteArray reply;
    if (!control("GET", "/__test/reports", {}, &reply)) return {};
    return QJsonDocument::fromJson(reply).array();
}

ScopedStandinEnvironment::ScopedStandinEnvironment(const StandinProcess& standin) {
    const QString url = standin.baseUrl();
    set("QUORVANE_IDENTITY_URL", url);
    set("QUORVANE_TOKEN_URL", url);
    set("QUORVANE_DATABASE_URL", url);
    set("QUORVANE_SITE_URL", url);
    set("QUORVANE_ANALYTICS_URL", url);
    set("QUORVANE_REPORT_URL", url);
    set("QUORVANE_CA_FILE", standin.caFile());
    set("QUORVANE_API_KEY", standin.apiKey());
    // The stand-in signs its update description with its own key.
    QFile key(QDir(standin.dataFolder()).filePath(QStringLiteral("update-public-key.hex")));
    // If the key file cannot be opened, the variable keeps the value it had and nothing is saved
    // for it.
    if (key.open(QIODevice::ReadOnly))
        set("QUORVANE_UPDATE_PUBLIC_KEY", QString::fromLatin1(key.readAll()).trimmed());
}

ScopedStandinEnvironment::~ScopedStandinEnvironment() {
    // Undone newest first, so if a name were set twice, the value from before the first change
    // would win.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

// Saves the old value before changing it, keeping unset apart from set but empty. An empty value
// unsets the variable: with plain HTTP caFile() is empty, so QUORVANE_CA_FILE is removed while the
// object lives.
void ScopedStandinEnvironment::set(const char* name, const QString& value) {
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name)) previous = qgetenv(name);
    saved_.emplace_back(name, previous);
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

}  // namespace testing_support

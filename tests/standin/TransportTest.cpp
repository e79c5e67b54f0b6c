// Time-outs and injected failures seen through the kit's REST client.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcesses.h"
#include "EventWait.h"
#include "SilentHandshake.h"
#include "StandinClient.h"
#include "kits/RestClient.h"

namespace standin_test {
namespace {

using testing_support::StandinProcess;

TEST(TransportTest, ConnectGivesUpOnAPeerThatNeverAnswersTheHandshake) {
    EXPECT_TRUE(testing_support::silentHandshakeEndsAtTheTimeOutSet(500));
}

TEST(TransportTest, StalledReplyEndsTheRequestAfterTheIdleLimit) {
    StandinProcess standin;
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient helper(standin);
    Account account = helper.signUpAnonymous();
    // Fifty times the idle limit: what ends the request is the limit, as its
    // error says; without the limit, the reply comes and the test fails
    // within a minute.
    ASSERT_TRUE(standin.stallNext(1, 50000));

    kits::RestClient client;
    client.SetCaFile(standin.caFile());
    client.SetConnectTimeoutMs(testing_support::kEventWaitMs);
    client.SetIdleTimeoutMs(1000);
    ASSERT_TRUE(client.Connect(standin.host(), standin.port(), true, true))
        << client.LastErrorText().toStdString();
    client.FullRequestNoBody("GET", "/sessions.json?auth=" + account.idToken);
    EXPECT_FALSE(client.LastMethodSuccess());
    EXPECT_TRUE(client.LastErrorText().endsWith(QStringLiteral("failed: no data for more than 1000 ms")))
        << client.LastErrorText().toStdString();

    // The stall was used up: the next request is answered at once.
    EXPECT_EQ(helper.get("/sessions", account.idToken).status, 200);
}

TEST(TransportTest, InjectedFailuresAnswerTheGivenStatusAndBodyThenStop) {
    StandinProcess standin;
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    Account account = client.signUpAnonymous();
    ASSERT_TRUE(standin.failNext(2, 503, R"({"error":"Service unavailable"})"));

    for (int i = 0; i < 2; ++i) {
        Reply failed = client.get("/sessions", account.idToken);
        EXPECT_EQ(failed.status, 503);
        EXPECT_EQ(failed.databaseError(), "Service unavailable");
    }
    EXPECT_EQ(client.get("/sessions", account.idToken).status, 200);

    // An empty body stays empty, also for an error status.
    ASSERT_EQ(client.send("POST", "/__test/fail-next", R"({"count":1,"status":500,"body":""})").status, 200);
    Reply empty = client.get("/sessions", account.idToken);
    EXPECT_EQ(empty.status, 500);
    EXPECT_TRUE(empty.body.isEmpty()) << empty.body.toStdString();
}

// Opens kClients connections, each kept open, then asks on every one of
// them, on a thread of its own: a server that took one connection at a time
// would hold the second handshake for good, and the test's wait, not a
// client's time-out, finds that the work stopped.
class OpenConnections {
public:
    static constexpr int kClients = 20;

    OpenConnections(const StandinProcess& standin, const QString& idToken)
        : worker_([this, &standin, idToken] { run(standin, idToken); }) {}
    ~OpenConnections() {
        cancelled_ = true;
        worker_.join();
    }

    // Connections opened and replies received so far: the work's progress.
    int steps() const { return connected_ + answered_; }
    bool finished() const { return finished_; }
    // After finished(): each reply's status, 0 for none.
    const std::vector<int>& statuses() const { return statuses_; }
    std::string standing() const {
        return std::to_string(connected_) + " connected, " + std::to_string(answered_) + " answered";
    }

private:
    // Far beyond any handshake or reply, so only the wait ends a stuck one.
    static constexpr int kClientLimitMs = 600000;

    void run(const StandinProcess& standin, const QString& idToken) {
        std::vector<std::unique_ptr<kits::RestClient>> clients;
        for (int i = 0; i < kClients && !cancelled_; ++i) {
            auto client = std::make_unique<kits::RestClient>();
            client->SetCaFile(standin.caFile());
            client->SetConnectTimeoutMs(kClientLimitMs);
            client->SetIdleTimeoutMs(kClientLimitMs);
            client->SetDeadlineMs(kClientLimitMs);
            client->SetCancelFlag(&cancelled_);
            if (!client->Connect(standin.host(), standin.port(), true, false)) break;
            clients.push_back(std::move(client));
            ++connected_;
        }
        // Every connection is still open; each is answered on its own.
        for (auto& client : clients) {
            client->FullRequestNoBody("GET", "/sessions.json?auth=" + idToken);
            statuses_.push_back(client->LastMethodSuccess() ? client->ResponseStatusCode() : 0);
            ++answered_;
        }
        finished_ = true;
    }

    std::atomic<bool> cancelled_{false};
    std::atomic<int> connected_{0};
    std::atomic<int> answered_{0};
    std::atomic<bool> finished_{false};
    std::vector<int> statuses_;
    std::thread worker_;
};

TEST(TransportTest, ManyOpenConnectionsAreServedAtOnce) {
    // The stand-in's default five-second wait for a peer's next bytes would
    // cut the first connections while a busy machine makes the later
    // handshakes: with the longer wait, only a server that serves one
    // connection at a time keeps them waiting.
    StandinProcess standin(StandinProcess::Config{.peerWaitSeconds = 600});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    const Account account = StandinClient(standin).signUpAnonymous();
    OpenConnections connections(standin, account.idToken);
    ASSERT_TRUE(testing_support::waitFor(
        "every connection opened and answered", [&] { return connections.finished(); },
        {"the connections opened and answered", [&] { return qint64(connections.steps()); }},
        testing_support::kProcessWaitMs, [&] { return connections.standing(); }));
    EXPECT_EQ(connections.statuses(), std::vector<int>(OpenConnections::kClients, 200));
}

TEST(TransportTest, PlainHttpOnlyWhenAskedFor) {
    StandinProcess standin(StandinProcess::Config{.plainHttp = true});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    EXPECT_TRUE(standin.baseUrl().startsWith("http://"));
    StandinClient client(standin);
    EXPECT_FALSE(client.signUpAnonymous().idToken.isEmpty());
}

TEST(TransportTest, TestControlIsOffWithoutItsSwitch) {
    // The fixture always passes --test-control; a bare start must not offer it.
    QTemporaryDir data;
    QProcess process;
    testing_support::tieToThisProcess(process);
    process.start(StandinProcess::binaryPath(), {"--port", "0", "--data", data.path(), "--plain-http"});
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
        testing_support::kProcessWaitMs));
    QByteArray line = process.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("listening on http://127.0.0.1:")) << line.toStdString();
    int port = line.mid(line.lastIndexOf(':') + 1).toInt();

    kits::RestClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port, false, true));
    client.FullRequestString("POST", "/__test/expire-tokens", "{}");
    EXPECT_EQ(client.ResponseStatusCode(), 404);
    process.terminate();
    process.waitForFinished(5000);
}

// A port in use stays the first stand-in's: a second one started on it,
// with other data, says why it cannot listen and ends, rather than take
// part of the first one's connections.
TEST(TransportTest, ASecondStandinOnAPortInUseEndsSayingSo) {
    StandinProcess first;
    ASSERT_TRUE(first.isRunning()) << first.errorText().toStdString();
    QTemporaryDir otherData;
    QProcess second;
    testing_support::tieToThisProcess(second);
    second.start(StandinProcess::binaryPath(),
                 {"--port", QString::number(first.port()), "--data", otherData.path()});
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return second.canReadLine() || second.state() == QProcess::NotRunning; },
        testing_support::kProcessWaitMs));
    ASSERT_EQ(second.state(), QProcess::NotRunning)
        << "the second stand-in runs and says: " << second.readLine().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    const QByteArray said = second.readAllStandardError();
    EXPECT_TRUE(said.contains("cannot listen on 127.0.0.1:" + QByteArray::number(first.port()) +
                              ": the port is in use"))
        << said.toStdString();

    EXPECT_FALSE(StandinClient(first).signUpAnonymous().idToken.isEmpty());
}

TEST(TransportTest, CertificateIsMadeOnceAndReused) {
    StandinProcess standin;
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    QFile ca(standin.caFile());
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    QByteArray first = ca.readAll();
    ca.close();
    EXPECT_TRUE(first.startsWith("-----BEGIN CERTIFICATE-----"));
    ASSERT_TRUE(standin.restart());
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    EXPECT_EQ(ca.readAll(), first);
    // The server presents a certificate for 127.0.0.1 that the CA vouches for.
    EXPECT_FALSE(StandinClient(standin).signUpAnonymous().idToken.isEmpty());
}

TEST(TransportTest, ClientWithoutTheStandinCaRefusesTheServer) {
    StandinProcess standin;
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    QTemporaryDir other;
    StandinProcess stranger(StandinProcess::Config{.dataFolder = other.path()});
    ASSERT_TRUE(stranger.isRunning());

    kits::RestClient client;
    client.SetCaFile(stranger.caFile());  // a different authority
    client.SetConnectTimeoutMs(5000);
    EXPECT_FALSE(client.Connect(standin.host(), standin.port(), true, true));
}

}  // namespace
}  // namespace standin_test

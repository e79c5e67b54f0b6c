// What one client address may ask of the routes anyone reaches (sign-ups,
// analytics, bug reports), what /sessions may hold, how many ranges a
// request may ask for, and who may read the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include "Options.h"
#include "RawHttp.h"
#include "StandinClient.h"

namespace standin_test {
namespace {

using testing_support::StandinProcess;

QByteArray post(const QByteArray& target, const QByteArray& body) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray exchangeFrom(const char* source, int port, const QByteArray& request) {
    RawConnection connection(port, source);
    if (!connection.send(request)) return {};
    return connection.receiveAll(10000);
}

QByteArray signUpRequest(const QString& key) {
    return post("/v1/accounts:signUp?key=" + key.toUtf8(), R"({"returnSecureToken":true})");
}

unsigned modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

TEST(ClientLimits, SignUpsPerAddressAndHour) {
    StandinProcess standin(StandinProcess::Config{.plainHttp = true, .signupsPerHour = 3});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), signUpRequest(standin.apiKey()))), 200);
    const QByteArray refused = exchangeFrom("127.0.0.1", standin.port(), signUpRequest(standin.apiKey()));
    EXPECT_EQ(statusOf(refused), 400);
    EXPECT_TRUE(refused.contains("TOO_MANY_ATTEMPTS_TRY_LATER")) << refused.toStdString();
    // Another address has its own allowance.
    EXPECT_EQ(statusOf(exchangeFrom("127.0.0.2", standin.port(), signUpRequest(standin.apiKey()))), 200);
}

TEST(ClientLimits, TheDefaultRunLimitsSignUps) {
    QTemporaryDir data;
    QProcess process;
    process.start(StandinProcess::binaryPath(), {"--port", "0", "--data", data.path(), "--plain-http"});
    ASSERT_TRUE(process.waitForReadyRead(20000));
    const QByteArray line = process.readLine().trimmed();
    const int port = line.mid(line.lastIndexOf(':') + 1).toInt();
    ASSERT_GT(port, 0) << line.toStdString();
    const QString key = QString::fromLatin1(::standin::kDefaultApiKey);
    int granted = 0;
    for (int i = 0; i < 100; ++i)
        if (statusOf(exchangeFrom("127.0.0.1", port, signUpRequest(key))) == 200) ++granted;
    EXPECT_EQ(granted, 20);
    process.terminate();
    process.waitForFinished(5000);
}

struct OpenRoute {
    const char* name;
    QByteArray path;
    QByteArray body;
};

const OpenRoute kOpenRoutes[] = {
    {"analytics", "/collect", "v=1&t=event&ea=x"},
    {"bug reports", "/bugreporter.php", "reason=r&text=t"},
};

TEST(ClientLimits, OpenRoutesTakeARatePerAddress) {
    StandinProcess standin(StandinProcess::Config{.plainHttp = true, .openRequestsPerMinute = 3});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    for (const OpenRoute& route : kOpenRoutes) {
        SCOPED_TRACE(route.name);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), post(route.path, route.body))), 200);
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), post(route.path, route.body))), 429);
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.3", standin.port(), post(route.path, route.body))), 200);
    }
    EXPECT_EQ(standin.hits().size(), 4);
    EXPECT_EQ(standin.reports().size(), 4);
}

TEST(ClientLimits, OpenRoutesTakeATotalPerAddress) {
    StandinProcess standin(StandinProcess::Config{.plainHttp = true, .openBytesPerClient = 3000});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    for (const OpenRoute& route : kOpenRoutes) {
        SCOPED_TRACE(route.name);
        const QByteArray big = route.body + "&pad=" + QByteArray(2000, 'a');
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), post(route.path, big))), 200);
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), post(route.path, big))), 429);
        // Small ones still fit what is left.
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), post(route.path, route.body))), 200);
    }
    EXPECT_EQ(standin.hits().size(), 2);
    EXPECT_EQ(standin.reports().size(), 2);
}

TEST(ClientLimits, ManyRangesAreRefused) {
    StandinProcess standin(StandinProcess::Config{.plainHttp = true});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    auto get = [&](const QByteArray& ranges) {
        return rawExchange(standin.port(),
                           "GET /content/quorvane/sidebar.php HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" +
                               ranges + "\r\nConnection: close\r\n\r\n");
    };
    QByteArrayList many;
    for (int i = 0; i < 2000; ++i) many << "0-";
    const QByteArray refused = get(many.join(','));
    EXPECT_EQ(statusOf(refused), 416);
    EXPECT_LT(refused.size(), 2000);
    // A few are still served.
    const int few = statusOf(get("0-1,2-3"));
    EXPECT_TRUE(few == 200 || few == 206) << few;
}

TEST(ClientLimits, SessionsHoldATotalWhoeverWrites) {
    StandinProcess standin(StandinProcess::Config{.sessionsQuotaBytes = 30000});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    const Account first = client.signUpAnonymous();
    const Account second = client.signUpAnonymous();
    auto slot = [](const Account& member) {
        return "/sessions/2026-12-14/09:00:00/members/" + member.localId;
    };
    const QByteArray record = R"({"user":"x","task":")" + QByteArray(20000, 'a') + R"("})";
    EXPECT_EQ(client.put(slot(first), first.idToken, record).status, 200);
    EXPECT_EQ(client.put(slot(second), second.idToken, record).status, 413);
    // A member's own record is no part of /sessions.
    EXPECT_EQ(client.put("/members/" + second.localId, second.idToken, record).status, 200);
    EXPECT_EQ(client.remove(slot(first), first.idToken).status, 200);
    EXPECT_EQ(client.put(slot(second), second.idToken, record).status, 200);
    // The count outlives a restart.
    ASSERT_TRUE(standin.restart());
    EXPECT_EQ(client.put(slot(first), first.idToken, record).status, 413);
}

TEST(ClientLimits, TheDataFolderIsTheOwnersAlone) {
    StandinProcess standin;
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    const QString database = QDir(standin.dataFolder()).filePath("standin.sqlite");
    EXPECT_EQ(modeOf(standin.dataFolder()), 0700u);
    EXPECT_EQ(modeOf(database), 0600u);
    for (const QString& file : QDir(standin.dataFolder()).entryList(QDir::Files))
        EXPECT_EQ(modeOf(QDir(standin.dataFolder()).filePath(file)) & 077, 0u) << file.toStdString();

    // A folder an earlier stand-in left open is narrowed.
    standin.stop();
    ASSERT_EQ(::chmod(QFile::encodeName(standin.dataFolder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), 0644), 0);
    ASSERT_TRUE(standin.restart());
    EXPECT_EQ(modeOf(standin.dataFolder()), 0700u);
    EXPECT_EQ(modeOf(database), 0600u);
}

}  // namespace
}  // namespace standin_test

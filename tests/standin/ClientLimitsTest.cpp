// What one client may ask of the routes anyone reaches (sign-ups, analytics,
// bug reports), what /sessions and the analytics store may hold, how many
// ranges a request may ask for, and who may read the data folder. Every
// address of 127.0.0.0/8 is this computer, one client.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "ChildProcesses.h"
#include "ClientAllowance.h"
#include "EventWait.h"
#include "HitStore.h"
#include "Options.h"
#include "RawHttp.h"
#include "SqliteDb.h"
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

// The tenth part of 127.0.0.2 to 127.0.0.11, by turns.
QByteArray loopbackSource(int turn) { return "127.0.0." + QByteArray::number(2 + turn % 10); }

TEST(ClientLimits, SignUpsFromEveryLoopbackAddressShareOneAllowance) {
    StandinProcess standin(StandinProcess::Config{.plainHttp = true, .signupsPerHour = 3});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), signUpRequest(standin.apiKey()))), 200);
    for (const char* source : {"127.0.0.1", "127.0.0.2", "127.1.2.3"}) {
        const QByteArray refused = exchangeFrom(source, standin.port(), signUpRequest(standin.apiKey()));
        EXPECT_EQ(statusOf(refused), 400) << source;
        EXPECT_TRUE(refused.contains("TOO_MANY_ATTEMPTS_TRY_LATER")) << refused.toStdString();
    }
}

// The program signs up at a start without a stored account: after a burst
// of sign-ups (test runs, repeated first starts) the next start minutes
// later still gets its account, with the default allowance.
TEST(ClientLimits, SignUpsComeBackWithinMinutes) {
    const ::standin::Options defaults;
    ::standin::ClientAllowance signUps({defaults.signupsPerHour, std::chrono::hours(1), 0});
    const auto start = ::standin::ClientAllowance::Clock::now();
    using Verdict = ::standin::ClientAllowance::Verdict;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(signUps.take("127.0.0.1", 0, start), Verdict::Granted) << i;
    while (signUps.take("127.0.0.1", 0, start) == Verdict::Granted) {
    }
    const auto aFewMinutesLater = start + std::chrono::minutes(5);
    EXPECT_EQ(signUps.take("127.0.0.1", 0, aFewMinutesLater), Verdict::Granted);
    EXPECT_EQ(signUps.take("127.0.0.1", 0, aFewMinutesLater), Verdict::TooFrequent);
}

TEST(ClientLimits, TheDefaultRunLimitsSignUps) {
    QTemporaryDir data;
    QProcess process;
    testing_support::tieToThisProcess(process);
    process.start(StandinProcess::binaryPath(), {"--port", "0", "--data", data.path(), "--plain-http"});
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
        testing_support::kProcessWaitMs));
    const QByteArray line = process.readLine().trimmed();
    const int port = line.mid(line.lastIndexOf(':') + 1).toInt();
    ASSERT_GT(port, 0) << line.toStdString();
    const QString key = QString::fromLatin1(::standin::kDefaultApiKey);
    int granted = 0;
    for (int i = 0; i < 200; ++i)
        if (statusOf(exchangeFrom(loopbackSource(i), port, signUpRequest(key))) == 200) ++granted;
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

TEST(ClientLimits, OpenRoutesTakeARatePerClient) {
    StandinProcess standin(StandinProcess::Config{.plainHttp = true, .openRequestsPerMinute = 3});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    for (const OpenRoute& route : kOpenRoutes) {
        SCOPED_TRACE(route.name);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), post(route.path, route.body))), 200);
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), post(route.path, route.body))), 429);
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.3", standin.port(), post(route.path, route.body))), 429);
    }
    EXPECT_EQ(standin.hits().size(), 3);
    EXPECT_EQ(standin.reports().size(), 3);
}

TEST(ClientLimits, OpenRoutesTakeATotalPerClient) {
    StandinProcess standin(StandinProcess::Config{.plainHttp = true, .openBytesPerClient = 3000});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    for (const OpenRoute& route : kOpenRoutes) {
        SCOPED_TRACE(route.name);
        const QByteArray big = route.body + "&pad=" + QByteArray(2000, 'a');
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.1", standin.port(), post(route.path, big))), 200);
        for (const char* source : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"})
            EXPECT_EQ(statusOf(exchangeFrom(source, standin.port(), post(route.path, big))), 429) << source;
        // Small ones still fit what is left.
        EXPECT_EQ(statusOf(exchangeFrom("127.0.0.5", standin.port(), post(route.path, route.body))), 200);
    }
    EXPECT_EQ(standin.hits().size(), 2);
    EXPECT_EQ(standin.reports().size(), 2);
}

// Whatever the senders, the analytics store keeps a bounded size: the
// oldest hits make room for new ones, also across a restart.
TEST(ClientLimits, StoredHitsStayWithinTheirBound) {
    QTemporaryDir folder;
    const std::string file = (folder.path() + "/hits.sqlite").toStdString();
    const std::int64_t bound = 20000;
    auto storedBytes = [](const ::standin::Json& hits) {
        std::int64_t bytes = 0;
        for (const auto& hit : hits) bytes += static_cast<std::int64_t>(hit.dump().size());
        return bytes;
    };
    auto hit = [](int number) {
        return ::standin::FormFields{{"n", std::to_string(number)}, {"pad", std::string(1000, 'a')}};
    };
    int sent = 0;
    for (int run = 0; run < 2; ++run) {
        ::standin::SqliteDb db(file);
        ::standin::HitStore store(db, bound);
        for (int i = 0; i < 30; ++i, ++sent) store.add({hit(sent)});
        const ::standin::Json kept = store.all();
        EXPECT_LE(storedBytes(kept), bound) << "run " << run;
        EXPECT_GE(storedBytes(kept), bound - 2000) << "run " << run;
        EXPECT_EQ(kept.back()["n"], std::to_string(sent - 1));
    }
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

// Slots far ahead, which never become past while these tests are kept.
QString slotOf(const Account& member, const QString& time = "09:00:00", const QString& date = "2099-12-14") {
    return "/sessions/" + date + "/" + time + "/members/" + member.localId;
}

QByteArray slotRecord(int taskBytes) {
    return R"({"user":"x","task":")" + QByteArray(taskBytes, 'a') + R"("})";
}

TEST(ClientLimits, SessionsHoldATotalWhoeverWrites) {
    StandinProcess standin(StandinProcess::Config{.sessionsQuotaBytes = 30000});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    // Each member books within their share until the total is full.
    const QByteArray record = slotRecord(300);
    std::vector<Account> booked;
    Account refused;
    while (refused.localId.isEmpty() && booked.size() < 64) {
        const Account member = client.signUpAnonymous();
        if (client.put(slotOf(member), member.idToken, record).status == 200) {
            booked.push_back(member);
        } else {
            refused = member;
        }
    }
    ASSERT_FALSE(refused.localId.isEmpty());
    EXPECT_GE(booked.size(), 16u);
    EXPECT_EQ(client.put(slotOf(refused), refused.idToken, record).status, 413);
    // A member's own record is no part of /sessions.
    EXPECT_EQ(client.put("/members/" + refused.localId, refused.idToken, slotRecord(20000)).status, 200);
    EXPECT_EQ(client.remove(slotOf(booked[0]), booked[0].idToken).status, 200);
    EXPECT_EQ(client.put(slotOf(refused), refused.idToken, record).status, 200);
    // The count outlives a restart.
    ASSERT_TRUE(standin.restart());
    EXPECT_EQ(client.put(slotOf(booked[0]), booked[0].idToken, record).status, 413);
}

TEST(ClientLimits, OneMemberFillsOnlyTheirShareOfSessions) {
    StandinProcess standin(StandinProcess::Config{.sessionsQuotaBytes = 30000});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    const Account greedy = client.signUpAnonymous();
    auto bookHour = [&](int hour) {
        const QString time = QString("%1:00:00").arg(hour, 2, 10, QChar('0'));
        return client.put(slotOf(greedy, time), greedy.idToken, slotRecord(300)).status;
    };
    int hoursBooked = 0;
    while (hoursBooked < 100 && bookHour(hoursBooked) == 200) ++hoursBooked;
    EXPECT_LT(hoursBooked, 100);
    // Larger records of their own still fit the member's own quota.
    EXPECT_EQ(client.put("/members/" + greedy.localId, greedy.idToken, slotRecord(20000)).status, 200);
    // The shared tree has room for everyone else.
    for (int i = 0; i < 3; ++i) {
        const Account other = client.signUpAnonymous();
        EXPECT_EQ(client.put(slotOf(other), other.idToken, slotRecord(300)).status, 200) << i;
    }
    // A data folder that a stand-in without shares wrote to holds no count
    // of them; the next start counts them from what is stored.
    standin.stop();
    {
        ::standin::SqliteDb db(QDir(standin.dataFolder()).filePath("standin.sqlite").toStdString());
        db.exec("DELETE FROM member_usage WHERE owner LIKE '/sessions/%'");
    }
    ASSERT_TRUE(standin.restart());
    EXPECT_EQ(bookHour(hoursBooked + 1), 413);
}

// A member who books every day keeps booking: records of their slots long
// past give way when their share is full, while what is still to come, and
// what others booked, stays.
TEST(ClientLimits, PastSlotRecordsGiveWayToNewBookings) {
    StandinProcess standin(StandinProcess::Config{.sessionsQuotaBytes = 320000});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    const Account daily = client.signUpAnonymous();
    const Account other = client.signUpAnonymous();
    const QByteArray record = R"({"user":"daily","task":"t"})";
    const QDate yesterday = QDateTime::currentDateTimeUtc().date().addDays(-1);
    const QString dayBefore = yesterday.toString("yyyy-MM-dd");
    ASSERT_EQ(client.put(slotOf(daily, "09:00:00", dayBefore), daily.idToken, record).status, 200);
    ASSERT_EQ(client.put(slotOf(other, "09:00:00", "2001-01-01"), other.idToken, record).status, 200);
    // Some hundreds of daily bookings, with their joins, far more than the share holds at once.
    const QDate first(2001, 1, 1);
    for (int day = 0; day < 150; ++day) {
        const QString date = first.addDays(day).toString("yyyy-MM-dd");
        ASSERT_EQ(client.put(slotOf(daily, "10:00:00", date), daily.idToken, record).status, 200)
            << date.toStdString();
        ASSERT_EQ(client.put(slotOf(daily, "10:00:00", date) + "/status", daily.idToken, R"({"joined":"1"})")
                      .status,
                  200)
            << date.toStdString();
    }
    const QString last = first.addDays(149).toString("yyyy-MM-dd");
    EXPECT_EQ(client.get(slotOf(daily, "10:00:00", last) + "/status", daily.idToken).body,
              R"({"joined":"1"})");
    EXPECT_EQ(client.get(slotOf(daily, "10:00:00", "2001-01-01"), daily.idToken).body, "null");
    // A slot of yesterday may still be running somewhere on earth; another member's records are theirs.
    EXPECT_EQ(client.get(slotOf(daily, "09:00:00", dayBefore), daily.idToken).body, record);
    EXPECT_EQ(client.get(slotOf(other, "09:00:00", "2001-01-01"), other.idToken).body, record);
    // Slots still to come fill the share as before.
    int ahead = 0;
    while (ahead < 100 && client.put(slotOf(daily, QString("%1:00:00").arg(ahead % 24, 2, 10, QChar('0')),
                                            QDate(2099, 1, 1).addDays(ahead / 24).toString("yyyy-MM-dd")),
                                     daily.idToken, record)
                                  .status == 200)
        ++ahead;
    EXPECT_LT(ahead, 100);
}

// When /sessions as a whole is full, the oldest dates long past give way,
// whoever booked them.
TEST(ClientLimits, OldestPastDatesGiveWayWhenSessionsAreFull) {
    StandinProcess standin(StandinProcess::Config{.sessionsQuotaBytes = 30000});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    const QByteArray record = slotRecord(300);
    const QDate first(2001, 1, 1);
    for (int day = 0; day < 80; ++day) {
        const Account member = client.signUpAnonymous();
        const QString date = first.addDays(day).toString("yyyy-MM-dd");
        ASSERT_EQ(client.put(slotOf(member, "09:00:00", date), member.idToken, record).status, 200)
            << date.toStdString();
    }
    const Account reader = client.signUpAnonymous();
    const QJsonObject dates = client.get("/sessions", reader.idToken).json().toObject();
    EXPECT_FALSE(dates.contains("2001-01-01"));
    EXPECT_TRUE(dates.contains(first.addDays(79).toString("yyyy-MM-dd")));
}

// Every member within their own quota, the whole tree (/sessions included)
// still holds a bounded total, also as counted at a start from what is
// stored.
TEST(ClientLimits, TheWholeTreeHoldsATotalWhoeverWrites) {
    StandinProcess standin(StandinProcess::Config{.databaseQuotaBytes = 40000});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    const Account first = client.signUpAnonymous();
    const Account second = client.signUpAnonymous();
    const QByteArray record = slotRecord(20000);
    EXPECT_EQ(client.put("/members/" + first.localId, first.idToken, record).status, 200);
    const Reply refused = client.put("/members/" + second.localId, second.idToken, record);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.databaseError().toStdString(), "Storage quota exceeded; delete some data first.");
    EXPECT_EQ(client.put(slotOf(second), second.idToken, record).status, 413);
    EXPECT_EQ(client.remove("/members/" + first.localId, first.idToken).status, 200);
    EXPECT_EQ(client.put(slotOf(second), second.idToken, record).status, 200);
    EXPECT_EQ(client.put("/members/" + first.localId, first.idToken, record).status, 413);
    standin.stop();
    {
        ::standin::SqliteDb db(QDir(standin.dataFolder()).filePath("standin.sqlite").toStdString());
        db.exec("DELETE FROM member_usage WHERE owner = '/'");
    }
    ASSERT_TRUE(standin.restart());
    EXPECT_EQ(client.put("/members/" + first.localId, first.idToken, record).status, 413);
}

// Nothing removes an account, so their number is bounded, also as counted
// at a start from what is stored.
TEST(ClientLimits, AccountsHaveABoundedNumber) {
    StandinProcess standin(StandinProcess::Config{.mostAccounts = 3});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    StandinClient client(standin);
    EXPECT_FALSE(client.signUp("one@example.com", "secret1").localId.isEmpty());
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(client.signUpAnonymous().localId.isEmpty()) << i;
    auto expectRefused = [&] {
        const QJsonObject withPassword{{"email", "two@example.com"}, {"password", "secret2"}};
        for (const QJsonObject& body : {QJsonObject{}, withPassword}) {
            const Reply reply = client.identity("accounts:signUp", body);
            EXPECT_EQ(reply.status, 400);
            EXPECT_TRUE(reply.identityError().startsWith("OPERATION_NOT_ALLOWED"))
                << reply.body.toStdString();
        }
    };
    expectRefused();
    ASSERT_TRUE(standin.restart());
    expectRefused();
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

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <mutex>
#include <thread>

#include "EventWait.h"
#include "LoopbackSockets.h"
#include "SignalWait.h"
#include "TestHttpServer.h"
#include "kits/QStringPrinter.h"
#include "updater/HTTPSocketAsync.h"
#include "updater/TarnException.h"

namespace {

using Tarn::HTTPSocketAsync;

constexpr int kWaitMs = testing_support::kEventWaitMs;

// A loopback server that records the headers of every request.
class RecordingServer {
public:
    RecordingServer() {
        server_.server().Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("hello", "text/plain");
        });
        server_.server().Get("/big", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(std::string(5000, 'b'), "text/plain");
        });
        server_.server().Get("/missing", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server_.server().Get("/guarded", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            if (req.get_header_value("Authorization") == "Basic bWU6cCBAc3M=") {  // me:p @ss
                res.set_content("secret", "text/plain");
                return;
            }
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"updates\"");
        });
        // Four pieces of 1000 bytes, a pause before each.
        server_.server().Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content_provider(4000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(150));
                                         const std::string piece(1000, char('a' + offset / 1000));
                                         sink.write(piece.data(), piece.size());
                                         return true;
                                     });
        });
        server_.server().Get("/to-plain", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("http://localhost:" + std::to_string(server_.port()) + "/page");
        });
        server_.start();
    }
    QString url(const QString& credentials, const char* path) const {
        return QStringLiteral("http://") + credentials + QStringLiteral("127.0.0.1:") +
               QString::number(server_.port()) + QString::fromUtf8(path);
    }
    std::vector<httplib::Headers> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        requests_.push_back(req.headers);
    }
    std::mutex mutex_;
    std::vector<httplib::Headers> requests_;
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer server_;
};

struct CredentialCase {
    const char* name;
    const char* credentials;    // written before the host
    const char* authorization;  // expected header, empty: none
};
class SocketCredentials : public ::testing::TestWithParam<CredentialCase> {};
TEST_P(SocketCredentials, GoAsBasicAuthorisationAndLeaveTheUrl) {
    RecordingServer server;
    HTTPSocketAsync socket;
    QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
    socket.Get(server.url(QString::fromUtf8(GetParam().credentials), "/page"));
    ASSERT_TRUE(testing_support::waitForSignal(pages));
    EXPECT_EQ(pages[0][1].toInt(), 200);
    EXPECT_EQ(pages[0][2].toByteArray(), QByteArray("hello"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& headers = requests[0];
    EXPECT_EQ(headers.find("Cache-Control")->second, "private, no-cache, max-age=0");
    EXPECT_EQ(headers.find("Pragma")->second, "no-cache");
    const auto auth = headers.find("Authorization");
    if (std::string(GetParam().authorization).empty()) {
        EXPECT_EQ(auth, headers.end());
        EXPECT_TRUE(socket.Username().isEmpty());
    } else {
        ASSERT_NE(auth, headers.end());
        EXPECT_EQ(auth->second, GetParam().authorization);
        EXPECT_FALSE(socket.RequestUrl().contains('@'));
    }
}
INSTANTIATE_TEST_SUITE_P(
    Table, SocketCredentials,
    ::testing::Values(CredentialCase{"UserAndPassword", "ann:s3cret@", "Basic YW5uOnMzY3JldA=="},
                      CredentialCase{"EncodedAtSign", "ann:p%40ss@", "Basic YW5uOnBAc3M="},
                      CredentialCase{"EmptyPassword", "ann:@", "Basic YW5uOg=="},
                      CredentialCase{"NoCredentials", "", ""}, CredentialCase{"UserWithoutColon", "ann@", ""},
                      CredentialCase{
                          "LongCredentials",
                          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:"
                          "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb@",
                          "Basic YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE6"
                          "YmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmI="}),
    [](const auto& info) { return std::string(info.param.name); });

// Every event names the URL as it was sent: the credentials written into
// it never reach an owner that might log them.
struct EventUrlCase {
    const char* name;
    bool refused;   // sent to a port where nothing listens: Error
    bool intoFile;  // FileReceived rather than PageReceived
};
class SocketEventUrls : public ::testing::TestWithParam<EventUrlCase> {};
TEST_P(SocketEventUrls, LeaveOutTheCredentials) {
    RecordingServer server;
    const int closedPort = testing_support::unusedLoopbackPort();
    const auto address = [&](const QString& credentials) {
        if (!GetParam().refused) return server.url(credentials, "/page");
        return QStringLiteral("http://") + credentials + QStringLiteral("127.0.0.1:") +
               QString::number(closedPort) + QStringLiteral("/page");
    };
    QTemporaryDir folder;
    HTTPSocketAsync socket;
    QStringList reported;
    QObject::connect(&socket, &HTTPSocketAsync::PageReceived,
                     [&](const QString& url, int, const QByteArray&) { reported << url; });
    QObject::connect(&socket, &HTTPSocketAsync::FileReceived,
                     [&](const QString& url, int, const QString&) { reported << url; });
    QObject::connect(&socket, &HTTPSocketAsync::Error,
                     [&](const Tarn::SocketError& error) { reported << error.url; });
    const QString sent = address(QStringLiteral("me:pw@"));
    if (GetParam().intoFile) {
        socket.Get(sent, folder.filePath(QStringLiteral("page.txt")));
    } else {
        socket.Get(sent);
    }
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return !reported.isEmpty(); }, testing_support::kEventWaitMs));
    EXPECT_EQ(reported, QStringList{address(QString())});
}
INSTANTIATE_TEST_SUITE_P(Table, SocketEventUrls,
                         ::testing::Values(EventUrlCase{"PageReceived", false, false},
                                           EventUrlCase{"FileReceived", false, true},
                                           EventUrlCase{"Error", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Credentials the pattern does not take are not sent at all.
TEST(Socket, ANameWithoutPasswordOrAnEmptyNameIsNoCredential) {
    RecordingServer server;
    for (const QString& credentials : {QStringLiteral(":secret@"), QStringLiteral("ann@")}) {
        HTTPSocketAsync socket;
        QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
        socket.Get(server.url(credentials, "/page"));
        EXPECT_TRUE(socket.Username().isEmpty());
        ASSERT_TRUE(testing_support::waitForSignal(pages)) << credentials;
    }
    for (const auto& headers : server.requests()) EXPECT_EQ(headers.find("Authorization"), headers.end());
}

TEST(Socket, ASecondGetEndsTheFirstAndCarriesOnlyItsOwnCredentials) {
    RecordingServer server;
    HTTPSocketAsync socket;
    QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
    socket.Get(server.url("first:one@", "/big"));
    socket.Get(server.url("", "/page"));
    ASSERT_TRUE(testing_support::waitForSignal(pages));
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    ASSERT_EQ(pages.size(), 1);  // the first transfer reports nothing
    EXPECT_EQ(pages[0][2].toByteArray(), QByteArray("hello"));
    EXPECT_TRUE(socket.Username().isEmpty());
    for (const auto& headers : server.requests()) {
        if (headers.find("Authorization") != headers.end()) {
            EXPECT_EQ(headers.find("Authorization")->second,
                      "Basic Zmlyc3Q6b25l");  // only the first request's
        }
    }
}

TEST(Socket, NotFoundArrivesAsAPage) {
    RecordingServer server;
    HTTPSocketAsync socket;
    QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
    socket.Get(server.url("", "/missing"));
    ASSERT_TRUE(testing_support::waitForSignal(pages));
    EXPECT_EQ(pages[0][1].toInt(), 404);
    EXPECT_EQ(pages[0][2].toByteArray(), QByteArray("not here"));
}

struct RefusalCase {
    const char* name;
    std::function<QString(RecordingServer&)> url;
    qint64 cap;
    const char* messageStart;
};
class SocketRefusals : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(SocketRefusals, AreErrors) {
    RecordingServer server;
    HTTPSocketAsync socket;
    socket.SetLargestReplyBytes(GetParam().cap);
    QSignalSpy errors(&socket, &HTTPSocketAsync::Error);
    QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
    socket.Get(GetParam().url(server));
    ASSERT_TRUE(testing_support::waitForSignal(errors));
    EXPECT_TRUE(pages.isEmpty());
    const auto error = errors[0][0].value<Tarn::SocketError>();
    EXPECT_TRUE(error.message.startsWith(QString::fromUtf8(GetParam().messageStart))) << error.message;
    // A login written into the address never comes back with the error.
    for (const QString& reported : {error.message, error.url}) {
        EXPECT_FALSE(reported.contains(QLatin1String("s3cret"))) << reported;
        EXPECT_FALSE(reported.contains(QLatin1String("user:"))) << reported;
    }
}
INSTANTIATE_TEST_SUITE_P(
    Table, SocketRefusals,
    ::testing::Values(
        RefusalCase{"PlainHttpElsewhere",
                    [](RecordingServer&) { return QStringLiteral("http://example.com/x"); }, 0,
                    "The address is not allowed"},
        RefusalCase{"PlainHttpElsewhereWithLogin",
                    [](RecordingServer&) { return QStringLiteral("http://user:s3cret@example.com/x"); }, 0,
                    "The address is not allowed"},
        RefusalCase{"OtherScheme", [](RecordingServer&) { return QStringLiteral("ftp://u:p@127.0.0.1/x"); },
                    0, "The address is not allowed"},
        RefusalCase{"TooLarge", [](RecordingServer& s) { return s.url("", "/big"); }, 1000,
                    "The reply is larger than 1000 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain http is taken only as the first hop to this computer: a redirect to
// it is refused by libcurl, and the target is never asked.
TEST(Socket, ARedirectToPlainHttpIsRefusedAndNotFollowed) {
    RecordingServer server;
    HTTPSocketAsync socket;
    QSignalSpy errors(&socket, &HTTPSocketAsync::Error);
    QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
    socket.Get(server.url("", "/to-plain"));
    ASSERT_TRUE(testing_support::waitForSignal(errors));
    EXPECT_TRUE(pages.isEmpty());
    const auto error = errors[0][0].value<Tarn::SocketError>();
    EXPECT_EQ(error.className, QStringLiteral("NetworkException"));
    EXPECT_EQ(error.number, int(CURLE_UNSUPPORTED_PROTOCOL)) << error.message;
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("Unsupported protocol"))) << error.message;
    EXPECT_EQ(server.requests().size(), 1u);
}

// A server whose reply never ends, and one that stops sending after its
// first bytes, until the test lets it go.
class EndlessServer {
public:
    EndlessServer() {
        server_.http().server().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
                const std::string block(64 * 1024, 'z');
                return sink.write(block.data(), block.size());
            });
        });
        server_.start();
    }
    QString url(const char* path) {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(server_.http().port())
            .arg(QString::fromLatin1(path));
    }

private:
    StallingDownloadServer server_{"/stalls", "PK"};
};

TEST(Socket, AnEndlessDownloadStopsAtTheCapWithAnError) {
    EndlessServer server;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("App.zip"));
    constexpr qint64 cap = 1024 * 1024;
    HTTPSocketAsync socket;
    socket.SetLargestReplyBytes(cap);
    QSignalSpy errors(&socket, &HTTPSocketAsync::Error);
    QSignalSpy files(&socket, &HTTPSocketAsync::FileReceived);
    socket.Get(server.url("/endless"), file);
    ASSERT_TRUE(testing_support::waitForSignal(errors));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(errors[0][0].value<Tarn::SocketError>().message,
              QStringLiteral("The reply is larger than 1048576 bytes"));
    EXPECT_LE(QFileInfo(file).size(), cap);
}

TEST(Socket, ProgressIsReportedOnlyWhenBytesArrive) {
    EndlessServer server;
    QTemporaryDir folder;
    HTTPSocketAsync socket;
    // libcurl looks in about once a second while nothing arrives; the
    // transfer gives up on the look that finds it idle this long, after
    // looks that found nothing new.
    socket.SetIdleTimeoutMs(3000);
    QSignalSpy progress(&socket, &HTTPSocketAsync::ReceiveProgress);
    QSignalSpy errors(&socket, &HTTPSocketAsync::Error);
    socket.Get(server.url("/stalls"), folder.filePath(QStringLiteral("App.zip")));
    ASSERT_TRUE(testing_support::waitForSignal(progress));
    EXPECT_EQ(progress[0][0].toLongLong(), 2);
    ASSERT_TRUE(testing_support::waitForSignal(errors));
    EXPECT_EQ(errors[0][0].value<Tarn::SocketError>().message,
              QStringLiteral("The server sent nothing for 3 seconds"));
    EXPECT_EQ(progress.count(), 1);
}

TEST(Socket, ADisconnectedTransferReportsNothing) {
    RecordingServer server;
    HTTPSocketAsync socket;
    QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
    QSignalSpy errors(&socket, &HTTPSocketAsync::Error);
    socket.Get(server.url("", "/page"));
    socket.Disconnect();
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    EXPECT_TRUE(pages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST(Socket, AChallengeIsAnsweredOnceByTheOwner) {
    const struct {
        const char* name;
        bool ownerAnswers;
        int status;
        const char* content;
        size_t requests;
    } cases[] = {{"answered", true, 200, "secret", 2}, {"unanswered", false, 401, "", 1}};
    for (const auto& c : cases) {
        RecordingServer server;
        HTTPSocketAsync socket;
        QString realm;
        socket.AuthenticationRequired = [&](const QString& r, QString& name, QString& password) {
            realm = r;
            name = QStringLiteral("me");
            password = QStringLiteral("p @ss");
            return c.ownerAnswers;
        };
        QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
        socket.Get(server.url("", "/guarded"));
        ASSERT_TRUE(testing_support::waitForSignal(pages)) << c.name;
        EXPECT_EQ(pages[0][1].toInt(), c.status) << c.name;
        EXPECT_EQ(pages[0][2].toByteArray(), QByteArray(c.content)) << c.name;
        EXPECT_EQ(realm, QStringLiteral("updates")) << c.name;
        ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle()) << c.name;
        EXPECT_EQ(server.requests().size(), c.requests) << c.name;
        EXPECT_EQ(pages.size(), 1) << c.name;
    }
}

TEST(Socket, TheOwnerAnswersBeforeTheUrlsCredentials) {
    RecordingServer server;
    const struct {
        const char* name;
        const char* credentials;
        int owner;  // 0: no handler, 1: answers false, 2: answers true
        bool answered;
        const char* user;
        const char* password;
    } cases[] = {
        {"OwnerFirst", "url:one@", 2, true, "owner", "two"},
        {"OwnerDeclinesUrlAnswers", "url:one@", 1, true, "url", "one"},
        {"NoOwnerUrlAnswers", "url:@", 0, true, "url", ""},
        {"NothingToAnswer", "", 1, false, "", ""},
        {"NoOwnerNothing", "", 0, false, "", ""},
    };
    for (const auto& c : cases) {
        HTTPSocketAsync socket;
        if (c.owner > 0) {
            const bool answers = c.owner == 2;
            socket.AuthenticationRequired = [answers](const QString&, QString& name, QString& password) {
                if (answers) {
                    name = QStringLiteral("owner");
                    password = QStringLiteral("two");
                }
                return answers;
            };
        }
        QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
        socket.Get(server.url(QString::fromLatin1(c.credentials), "/page"));
        QString name;
        QString password;
        EXPECT_EQ(socket.Event_AuthenticationRequired(QStringLiteral("r"), name, password), c.answered)
            << c.name;
        EXPECT_EQ(name, QString::fromLatin1(c.user)) << c.name;
        EXPECT_EQ(password, QString::fromLatin1(c.password)) << c.name;
        ASSERT_TRUE(testing_support::waitForSignal(pages)) << c.name;
    }
}

TEST(Socket, ProgressCarriesTheBytesThatArrived) {
    RecordingServer server;
    HTTPSocketAsync socket;
    QSignalSpy progress(&socket, &HTTPSocketAsync::ReceiveProgress);
    QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
    socket.Get(server.url("", "/slow"));
    ASSERT_TRUE(testing_support::waitForSignal(pages));
    const QByteArray body = pages[0][2].toByteArray();
    ASSERT_EQ(body.size(), 4000);
    ASSERT_GE(progress.size(), 2);
    QByteArray joined;
    qint64 previous = 0;
    for (const auto& report : progress) {
        const qint64 received = report[0].toLongLong();
        const QByteArray fresh = report[2].toByteArray();
        EXPECT_EQ(fresh.size(), received - previous);
        EXPECT_EQ(report[1].toLongLong(), 4000);
        joined += fresh;
        previous = received;
    }
    EXPECT_EQ(joined, body.left(joined.size()));
}

TEST(Socket, AFileGetWithoutAFileIsRefusedBeforeAnyRequest) {
    RecordingServer server;
    HTTPSocketAsync socket;
    QSignalSpy pages(&socket, &HTTPSocketAsync::PageReceived);
    QSignalSpy files(&socket, &HTTPSocketAsync::FileReceived);
    socket.Get(server.url("", "/big"));
    EXPECT_THROW(socket.Get(server.url("me:pw@", "/page"), QString()), Tarn::NilObjectException);
    EXPECT_EQ(socket.Username(), QStringLiteral("me"));  // prepared, then refused
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    EXPECT_TRUE(pages.isEmpty());  // the earlier transfer was ended
    EXPECT_TRUE(files.isEmpty());
    for (const auto& headers : server.requests()) EXPECT_EQ(headers.find("Authorization"), headers.end());
}

}  // namespace

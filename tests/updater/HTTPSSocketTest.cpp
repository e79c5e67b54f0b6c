/*
 * Runs blocking and asynchronous requests against a loopback HTTP server and checks both what the
 * socket reports and what the server was sent. The fixture registers the routes, starts the server
 * and logs the method, path, login and caching headers of each request. Handlers fill that log on
 * the server's threads while tests read it, so mutex_ guards it, and tests that count requests per
 * case clear it first. Asynchronous results arrive as signals, so those tests set up their spies
 * before they start a request.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "EventWait.h"
#include "SignalWait.h"
#include "TestHttpServer.h"
#include "kits/QStringPrinter.h"
#include "updater/HTTPSSocket.h"

namespace {

constexpr int kWaitMs = testing_support::kEventWaitMs;
// Time-outs of the blocking calls that should succeed: the loopback answers
// at once, but a busy machine may delay it.
constexpr int kTimeoutSeconds = kWaitMs / 1000;

// One request as the server saw it. A header that was not sent is kept as an empty string, which
// is how the tests recognise a request without a login.
struct Seen {
    std::string method;
    std::string path;
    std::string authorization;
    std::string cacheControl;
    std::string pragma;
};

class HTTPSSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = http_.server();
        // Recorded before the reply goes out, so a test that has its reply sees it.
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            const std::lock_guard lock(mutex_);
            seen_.push_back({request.method, request.path, request.get_header_value("Authorization"),
                             request.get_header_value("Cache-Control"), request.get_header_value("Pragma")});
            // Unhandled lets the server go on to the matching route; Handled would end the request
            // here without its page.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("the page", "text/plain");
        });
        // The realm named in the challenge is what AuthenticationRequired is later given as its
        // first argument.
        server.Get("/private", [](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("Authorization") == "Basic bWU6cCBAc3M=") {  // me:p @ss
                response.set_content("secret", "text/plain");
                return;
            }
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"updates\"");
        });
        // Sends relative locations: /hop/1 leads to /hop/2, then /hop/3, then /end, so a full walk
        // from /hop/1 takes four requests.
        server.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const int n = std::stoi(request.matches[1]);
            response.status = 302;
            response.set_header("Location", n >= 3 ? std::string("/end") : "/hop/" + std::to_string(n + 1));
        });
        server.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.status = 301;
            response.set_header("Location", "/loop");
        });
        // Guarded pages: each asks for me:p @ss and redirects as its query says.
        server.Get(R"(/guarded/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("Authorization") != "Basic bWU6cCBAc3M=") {
                response.status = 401;
                response.set_header("WWW-Authenticate", "Basic realm=\"updates\"");
                return;
            }
            // Any other name, such as "end", gets no redirect once the login is right, which makes
            // /guarded/end the last stop of a walk.
            if (request.matches[1] == "relative") {
                response.status = 302;
                response.set_header("Location", "/guarded/end");
            } else if (request.matches[1] == "absolute") {
                response.status = 302;
                // This location carries a login of its own, unlike the relative one above.
                response.set_header("Location", at("/guarded/end", "me:p%20%40ss@").toStdString());
            }
        });
        server.Delete("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("deleted", "text/plain");
        });
        server.Get("/end", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("end", "text/plain");
        });
        port_ = http_.start();
    }

    // The credentials go in as they stand, so they must be percent-encoded and bring their own
    // "@": "me:p%20%40ss@" stands for the user me with the password "p @ss".
    QString at(const char* path, const char* credentials = "") const {
        return QStringLiteral("http://") + QString::fromLatin1(credentials) + QStringLiteral("127.0.0.1:") +
               QString::number(port_) + QString::fromLatin1(path);
    }
    // Returns a copy made under the lock, so a test can go through it while handlers add to the
    // log.
    std::vector<Seen> seen() {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

    int port_ = 0;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer http_;
};

TEST_F(HTTPSSocketTest, EveryRequestForbidsCaching) {
    Tarn::HTTPSSocket socket;
    EXPECT_EQ(socket.Get(at("/page"), kTimeoutSeconds), QStringLiteral("the page"));
    EXPECT_EQ(socket.HTTPStatusCode(), 200);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].cacheControl, "private, no-cache, max-age=0");
    EXPECT_EQ(seen()[0].pragma, "no-cache");
}

// The first request goes out without a login, the server answers 401, and the socket repeats it
// with the one from the address. That makes two requests for one call.
TEST_F(HTTPSSocketTest, AddressCredentialsAnswerTheChallengeOnly) {
    Tarn::HTTPSSocket socket;
    EXPECT_EQ(socket.Get(at("/private", "me:p%20%40ss@"), kTimeoutSeconds), QStringLiteral("secret"));
    EXPECT_EQ(socket.Username(), QStringLiteral("me"));
    EXPECT_EQ(socket.Password(), QStringLiteral("p @ss"));
    // Offered only once the server asked.
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].authorization, "");

    // The same socket is used on purpose: each address sets the login afresh, so the one from the
    // earlier call must not open this page.
    socket.Get(at("/private"), kTimeoutSeconds);  // a later address without credentials clears them
    EXPECT_EQ(socket.HTTPStatusCode(), 401);
    EXPECT_TRUE(socket.Username().isEmpty());
    EXPECT_TRUE(socket.Password().isEmpty());
}

// User-info is never sent unasked: neither what the credential pattern
// leaves in the address nor the credentials it takes.
TEST_F(HTTPSSocketTest, NoRequestCarriesUserInfoBeforeAChallenge) {
    // A login is taken only as name, colon and password right at the start of the address. "ann@"
    // lacks the colon, ":secret@" lacks the name, and leading spaces keep "me:pw@" from matching.
    // In the last row me:pw is taken and "ann@" stays behind in the address.
    const struct {
        QString address;
        const char* user;
    } cases[] = {
        {at("/page", "ann@"), ""},
        {at("/page", ":secret@"), ""},
        {QStringLiteral("  ") + at("/page", "me:pw@"), ""},
        {at("/page", "me:pw@ann@"), "me"},
    };
    for (const auto& c : cases) {
        Tarn::HTTPSSocket socket;
        EXPECT_EQ(socket.Get(c.address, kTimeoutSeconds), QStringLiteral("the page")) << c.address;
        EXPECT_EQ(socket.Username(), QString::fromLatin1(c.user)) << c.address;
    }
    const auto requests = seen();
    // One request per case: /page never sends a challenge, so nothing is repeated.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (const Seen& request : requests) EXPECT_EQ(request.authorization, "") << request.path;
}

TEST_F(HTTPSSocketTest, AHandlerAnswersBeforeTheAddressCredentials) {
    Tarn::HTTPSSocket socket;
    QString realm;
    // The handler fills in the login and returns true to have it used. The address holds a wrong
    // one, so the page can be reached only if the handler is asked first.
    socket.AuthenticationRequired = [&](const QString& r, const Tarn::HTTPSSocket::Headers&, QString& user,
                                        QString& password) {
        realm = r;
        user = QStringLiteral("me");
        password = QStringLiteral("p @ss");
        return true;
    };
    EXPECT_EQ(socket.Get(at("/private", "wrong:wrong@"), kTimeoutSeconds), QStringLiteral("secret"));
    EXPECT_EQ(realm, QStringLiteral("updates"));
}

TEST_F(HTTPSSocketTest, SecureAndPortFollowTheAddress) {
    // An explicit port wins; otherwise it is 443 for a secure address and 80 for a plain one.
    // ForceSecure turns the http address in the third row into a secure one on 443. A login needs
    // its colon, even with nothing after it: "u:@" gives the user u, "u@" gives none.
    const struct {
        QString address;
        bool force;
        bool secure;
        int port;
        const char* user;
    } cases[] = {
        {QStringLiteral("HTTPS://127.0.0.1/x"), false, true, 443, ""},
        {QStringLiteral("https://127.0.0.1:8443/x"), false, true, 8443, ""},
        {QStringLiteral("http://127.0.0.1/x"), true, true, 443, ""},
        {QStringLiteral("http://127.0.0.1/x"), false, false, 80, ""},
        {QStringLiteral("  https://u:p@127.0.0.1/x"), false, true, 443, ""},
        {QStringLiteral("https://u:@127.0.0.1/x"), false, true, 443, "u"},
        {QStringLiteral("https://u@127.0.0.1/x"), false, true, 443, ""},
        // The scheme's letters may be capitals, for the login too.
        {QStringLiteral("HTTPS://u:@127.0.0.1/x"), false, true, 443, "u"},
        {QStringLiteral("hTtP://u%20x:@127.0.0.1/x"), false, false, 80, "u x"},
    };
    for (const auto& c : cases) {
        Tarn::HTTPSSocket socket;
        socket.ForceSecure = c.force;
        // Nothing has to answer at these addresses: the values checked below follow from the
        // address, whether or not the request succeeds.
        socket.GetHeaders(c.address, 1);
        EXPECT_EQ(socket.IsSecure(), c.secure) << c.address;
        EXPECT_EQ(socket.Port(), c.port) << c.address;
        EXPECT_EQ(socket.Username(), QString::fromLatin1(c.user)) << c.address;
        EXPECT_TRUE(socket.Password().isEmpty()) << c.address;
    }
}

// Plain http is accepted for the loopback address, as the other tests rely on, but not for another
// host, and a file address is not read at all. Names under .invalid are reserved and never
// resolve.
TEST_F(HTTPSSocketTest, OnlyHttpsOrThisComputerIsFetched) {
    Tarn::HTTPSSocket socket;
    EXPECT_FALSE(socket.GetHeaders(QStringLiteral("http://example.invalid/x"), 1).has_value());
    EXPECT_FALSE(socket.Get(QStringLiteral("file:///etc/passwd"), 1).size() > 0);
    EXPECT_NE(socket.ErrorCode(), 0);
}

TEST_F(HTTPSSocketTest, RedirectWalks) {
    Tarn::HTTPSSocket socket;
    // An empty address comes straight back without a request.
    EXPECT_EQ(socket.GetRedirectAddress(QString(), kTimeoutSeconds, 5), QString());
    EXPECT_TRUE(seen().empty());

    // Surrounding spaces are trimmed from the result, and a page without a redirect costs one
    // request.
    EXPECT_EQ(socket.GetRedirectAddress(at("/page") + "  ", kTimeoutSeconds, 5), at("/page"));
    EXPECT_EQ(seen().size(), 1u);

    // Relative, resolved.
    EXPECT_EQ(socket.GetRedirectAddress(at("/hop/1"), kTimeoutSeconds, 1), at("/hop/2"));
    // A limit of 1 takes a single step: /hop/1 is asked, its target is returned, and the target
    // itself is not requested. The total goes from 1 to 2.
    EXPECT_EQ(seen().size(), 2u);

    EXPECT_EQ(socket.GetRedirectAddress(at("/hop/1"), kTimeoutSeconds, 5), at("/end"));
    // Four more requests, for /hop/1, /hop/2, /hop/3 and /end, bring the total from 2 to 6.
    EXPECT_EQ(seen().size(), 6u);

    const size_t before = seen().size();
    // A limit of 0 means no limit of the caller's own. The walk then stops after
    // kUnlimitedRedirects requests, without which /loop would never end.
    EXPECT_EQ(socket.GetRedirectAddress(at("/loop"), kTimeoutSeconds, 0), at("/loop"));  // a cycle ends
    EXPECT_EQ(seen().size() - before, size_t(Tarn::HTTPSSocket::kUnlimitedRedirects));
}

TEST_F(HTTPSSocketTest, CredentialsOfOneAddressDoNotFollowARedirect) {
    const std::string asked;  // a request without credentials
    const std::string answered = "Basic bWU6cCBAc3M=";
    // Each row lists the Authorization header of every request in order, so it shows both where a
    // login was sent and where it was held back.
    const struct {
        const char* start;
        QString end;
        std::vector<std::string> authorizations;
    } cases[] = {
        // The guarded first hop answers its challenge; the relative hop after it
        // goes without, is refused, and the walk ends there without credentials.
        {"/guarded/relative", at("/guarded/end"), {asked, answered, asked}},
        // A hop that carries its own credentials uses them, and keeps them.
        {"/guarded/absolute", at("/guarded/end", "me:p%20%40ss@"), {asked, answered, asked, answered}},
        // No redirect: the address comes back as given.
        {"/guarded/end", at("/guarded/end", "me:p%20%40ss@"), {asked, answered}},
    };
    for (const auto& c : cases) {
        {
            // Emptied for each case, so that the list compared below holds this walk alone.
            const std::lock_guard lock(mutex_);
            seen_.clear();
        }
        Tarn::HTTPSSocket socket;
        EXPECT_EQ(socket.GetRedirectAddress(at(c.start, "me:p%20%40ss@"), kTimeoutSeconds, 5), c.end)
            << c.start;
        std::vector<std::string> authorizations;
        for (const Seen& s : seen()) authorizations.push_back(s.authorization);
        EXPECT_EQ(authorizations, c.authorizations) << c.start;
    }
}

TEST_F(HTTPSSocketTest, GetIntoAFile) {
    QTemporaryDir dir;
    Tarn::HTTPSSocket socket;
    const QString path = dir.filePath(QStringLiteral("page.txt"));
    ASSERT_TRUE(socket.Get(at("/page"), path, kTimeoutSeconds));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the page");
    // A file that cannot be created makes the call return false; the missing folders are not made
    // for it.
    EXPECT_FALSE(socket.Get(at("/page"), dir.filePath(QStringLiteral("missing/folder/x")), kTimeoutSeconds));
}

// Every asynchronous form reports through its own signal, on the socket's thread.
TEST_F(HTTPSSocketTest, AsynchronousFormsReportThroughTheirSignals) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("async.txt"));
    using Socket = Tarn::HTTPSSocket;
    // Each row starts one form of request and names the method the server should see and the
    // signal that should carry the result. The method is sent in capitals even when given as
    // "delete". HEAD has no body, hence the null content for GetHeaders.
    const struct {
        const char* name;
        std::function<void(Socket&)> start;
        std::string method;
        const char* content;  // body or file content; nullptr: headers only
        bool toFile;
    } cases[] = {
        {"Get", [&](Socket& s) { s.Get(at("/page")); }, "GET", "the page", false},
        {"GetFile", [&](Socket& s) { s.Get(at("/page"), file); }, "GET", "the page", true},
        {"GetHeaders", [&](Socket& s) { s.GetHeaders(at("/page")); }, "HEAD", nullptr, false},
        {"SendRequest", [&](Socket& s) { s.SendRequest(QStringLiteral("delete"), at("/page")); }, "DELETE",
         "deleted", false},
        {"SendRequestFile", [&](Socket& s) { s.SendRequest(QStringLiteral("DELETE"), at("/page"), file); },
         "DELETE", "deleted", true},
    };
    for (const auto& c : cases) {
        {
            const std::lock_guard lock(mutex_);
            seen_.clear();
        }
        Socket socket;
        QSignalSpy pages(&socket, &Socket::PageReceived);
        QSignalSpy files(&socket, &Socket::DownloadComplete);
        QSignalSpy headers(&socket, &Socket::HeadersReceived);
        QSignalSpy errors(&socket, &Socket::Error);
        bool onOwnThread = true;
        auto checkThread = [&] { onOwnThread = onOwnThread && QThread::currentThread() == socket.thread(); };
        QObject::connect(&socket, &Socket::PageReceived, &socket, checkThread);
        QObject::connect(&socket, &Socket::DownloadComplete, &socket, checkThread);
        QObject::connect(&socket, &Socket::HeadersReceived, &socket, checkThread);
        c.start(socket);
        // Results may come only after control is back with the caller, so no signal may have been
        // raised by now.
        EXPECT_TRUE(pages.isEmpty() && files.isEmpty() && headers.isEmpty())
            << c.name << ": returned at once";
        // Picks the one spy this form should fill: headers when there is no content, the download
        // signal when it goes to a file, the page signal otherwise.
        QSignalSpy& expected = c.content == nullptr ? headers : c.toFile ? files : pages;
        // An error ends the wait as well, so a failed request is reported with its text below and
        // not as a time-out.
        ASSERT_TRUE(
            testing_support::waitUntil([&] { return !expected.isEmpty() || !errors.isEmpty(); }, kWaitMs))
            << c.name;
        ASSERT_TRUE(errors.isEmpty()) << c.name << ": " << errors[0][1].toString().toStdString();
        EXPECT_TRUE(onOwnThread) << c.name;
        // The signals share their first arguments: the address, then the status. The fourth is the
        // body for a page and the file's path for a download.
        EXPECT_EQ(expected[0][0].toString(), at("/page")) << c.name;
        EXPECT_EQ(expected[0][1].toInt(), 200) << c.name;
        EXPECT_EQ(socket.HTTPStatusCode(), 200) << c.name;
        if (c.content != nullptr && !c.toFile) {
            EXPECT_EQ(pages[0][3].toByteArray(), QByteArray(c.content)) << c.name;
        }
        if (c.toFile) {
            EXPECT_EQ(files[0][3].toString(), file) << c.name;
            // Both file cases write to the same path. The second leaves "deleted", one character
            // shorter than "the page", so any rest of the earlier content would show.
            QFile written(file);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(written.readAll(), QByteArray(c.content)) << c.name;
        }
        // Counted over all three spies: the expected signal came once and neither of the others
        // came as well.
        EXPECT_EQ(pages.size() + files.size() + headers.size(), 1) << c.name;
        ASSERT_EQ(seen().size(), 1u) << c.name;
        EXPECT_EQ(seen()[0].method, c.method) << c.name;
        EXPECT_EQ(seen()[0].cacheControl, "private, no-cache, max-age=0") << c.name;
    }
}

TEST_F(HTTPSSocketTest, AsynchronousChallengesAreAnsweredOwnerFirst) {
    // The handler is asked first in every row. When it returns false the login from the address is
    // used, and with none there the 401 stands and no second request is sent.
    const struct {
        const char* name;
        const char* credentials;
        bool ownerAnswers;
        int status;
        size_t requests;
    } cases[] = {
        {"Owner", "wrong:wrong@", true, 200, 2},
        {"Address", "me:p%20%40ss@", false, 200, 2},
        {"Nobody", "", false, 401, 1},
    };
    for (const auto& c : cases) {
        {
            const std::lock_guard lock(mutex_);
            seen_.clear();
        }
        Tarn::HTTPSSocket socket;
        QString realm;
        socket.AuthenticationRequired = [&](const QString& r, const Tarn::HTTPSSocket::Headers&,
                                            QString& user, QString& password) {
            realm = r;
            user = QStringLiteral("me");
            password = QStringLiteral("p @ss");
            // The handler fills in a valid login even when it returns false. The Nobody row still
            // ends in 401, so what it filled in counts only with true.
            return c.ownerAnswers;
        };
        QSignalSpy pages(&socket, &Tarn::HTTPSSocket::PageReceived);
        socket.Get(at("/private", c.credentials));
        // A 401 that nobody answers still arrives as a received page with its status, and not
        // through Error.
        ASSERT_TRUE(testing_support::waitForSignal(pages)) << c.name;
        EXPECT_EQ(pages[0][1].toInt(), c.status) << c.name;
        EXPECT_EQ(realm, QStringLiteral("updates")) << c.name;
        EXPECT_EQ(seen().size(), c.requests) << c.name;
        EXPECT_EQ(seen()[0].authorization, "") << c.name;  // offered only once asked
    }
}

TEST_F(HTTPSSocketTest, AnEndedOrRefusedAsynchronousRequest) {
    Tarn::HTTPSSocket socket;
    QSignalSpy pages(&socket, &Tarn::HTTPSSocket::PageReceived);
    QSignalSpy errors(&socket, &Tarn::HTTPSSocket::Error);
    socket.Get(at("/page"));
    // Ends the first request before the event loop could deliver its reply. The socket can be used
    // again straight away.
    socket.Disconnect();
    socket.Get(QStringLiteral("http://example.invalid/x"));  // not fetched: an error, later
    // Even an address that is refused outright is reported later and not from inside Get, so a
    // caller may connect its handlers after the call.
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_TRUE(testing_support::waitForSignal(errors));
    EXPECT_NE(errors[0][0].toInt(), 0);
    // Gives the ended request time to report by mistake; without this the empty spy below would
    // prove little.
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    EXPECT_TRUE(pages.isEmpty());  // the ended request reports nothing
    EXPECT_EQ(errors.size(), 1);
}

}  // namespace

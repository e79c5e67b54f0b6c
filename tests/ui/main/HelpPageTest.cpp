// The help page: one fetch on its own (no window) and the viewer around it.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "EventWait.h"
#include "HeldWork.h"
#include "LegacyPages.h"
#include "LoopbackSockets.h"
#include "MeasuredBeside.h"
#include "PictureBoxes.h"
#include "PictureBytes.h"
#include "StandinProcess.h"
#include "TestHttpServer.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "platform/AppLog.h"
#include "ui/widgets/HelpBrowser.h"
#include "ui/widgets/HelpPageFetch.h"
#include "ui/widgets/PageReaderClient.h"
#include "ui/widgets/PageResources.h"

using ui::HelpBrowser;
using ui::HelpPageFetch;
using ui::HelpPageResult;

namespace {

constexpr auto kPage =
    "<html><body><h1>Working together</h1><img src=\"https://elsewhere.test/x.png\"></body></html>";

// A web site on a loopback port. "/slow" holds its reply until release(),
// or until the test stops making progress (blocked on that very reply).
class HelpSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = http_.server();
        server.Get("/page", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(kPage, "text/html; charset=utf-8");
        });
        server.Get("/styled", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(
                "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\">"
                "<script src=\"/script.js\"></script></head><body><h1>Styled</h1>"
                "<img src=\"/pic.png\"><img src=\"https://elsewhere.test/x.png\">"
                "<img src=\"/size/17000000\"><a href=\"/page\">next</a></body></html>",
                "text/html");
        });
        server.Get("/local", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(localReferences_, "text/html");
        });
        server.Get("/local.png", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 404;
        });
        server.Get("/style.css", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("h1 { color: #ff0000; }", "text/css");
        });
        server.Get("/pic.png", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(picturePng(), "image/png");
        });
        server.Get("/script.js", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("alert(1)", "text/javascript");
        });
        server.Get("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(request.target, "text/plain");
        });
        server.Get("/missing", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 404;
            response.set_content("<p>Not here</p>", "text/html");
        });
        server.Get("/moved", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_redirect("/page", 302);
            response.set_content("<p>Moved</p>", "text/html");
        });
        server.Get(R"(/size/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(std::string(std::stoul(request.matches[1]), 'a'), "text/html");
        });
        server.Get(R"(/files/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::lock_guard lock(mutex_);
            const auto file = files_.find(request.matches[1]);
            if (file == files_.end()) {
                response.status = 404;
                return;
            }
            response.set_content(file->second, file->first.ends_with(".png") ? "image/png" : "text/html");
        });
        server.Get("/slow", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            slowEntered_ = true;
            slowGaveUp_ = !testing_support::holdUntil([this] {
                std::lock_guard lock(mutex_);
                return released_;
            });
            response.set_content(kPage, "text/html");
        });
        http_.start();
        platform::AppLog::setWriter(
            [this](const QString&, const QString& message, bool) { logLines_ << message; });
    }

    void TearDown() override {
        platform::AppLog::setWriter({});
        release();
    }

    QUrl at(const QString& pathWithQuery) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(http_.port()).arg(pathWithQuery));
    }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
    }

    void record(const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.method + " " + request.path);
    }

    // Requests that reached a page (the client's connect probe has none).
    std::vector<std::string> pageRequests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    static HelpPageResult fetch(const QUrl& url) { return HelpPageFetch(url, QString()).run(); }

    std::string localReferences_;

    // Serves bytes at "/files/<name>".
    void serve(const std::string& name, const QByteArray& bytes) {
        std::lock_guard lock(mutex_);
        files_[name] = bytes.toStdString();
    }
    // A page at "/files/<name>" with a picture at each of `pictures`.
    void servePage(const std::string& name, const QStringList& pictures) {
        QString page = QStringLiteral("<html><body><h1>Pictures</h1>");
        for (const QString& picture : pictures) page += QStringLiteral("<img src=\"%1\">").arg(picture);
        serve(name, (page + QStringLiteral("</body></html>")).toUtf8());
    }
    // Requests for names starting with `prefix`.
    int requestCount(const std::string& prefix) {
        const auto all = pageRequests();
        return int(std::count_if(all.begin(), all.end(),
                                 [&](const std::string& line) { return line.starts_with(prefix); }));
    }
    // Shows the page at "/files/<name>" and waits until its pictures are in.
    ::testing::AssertionResult showWithPictures(HelpBrowser& browser, const std::string& name) {
        QObject::connect(&browser, &HelpBrowser::resourcesShown, [this] { ++resourcesShown_; });
        browser.LoadURL(at(QStringLiteral("/files/%1").arg(QString::fromStdString(name))));
        return testing_support::waitFor(
            "the page and its pictures",
            [&] {
                return browser.pagesShown() == 1 && browser.resourcesPending() == 0 && resourcesShown_ > 0;
            },
            testing_support::kEventWaitMs,
            [&] { return "requests: " + std::to_string(pageRequests().size()); });
    }
    // The size the page lays the picture out at.
    QSize shownSize(HelpBrowser& browser, const QString& picture) const {
        const QVariant shown = browser.document()->resource(QTextDocument::ImageResource, at(picture));
        if (shown.userType() == QMetaType::QPixmap)
            return shown.value<QPixmap>().deviceIndependentSize().toSize();
        return shown.value<QImage>().size();
    }

    // The box the page lays the picture named `name` out in.
    static QSize pictureBox(HelpBrowser& browser, const QString& name) {
        return testing_support::pictureBoxOf(*browser.document(), name);
    }

    // A 7 x 5 PNG picture.
    static std::string picturePng() {
        QImage picture(7, 5, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes.toStdString();
    }

    bool requested(const std::string& line) {
        const auto all = pageRequests();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    std::mutex mutex_;
    bool released_ = false;
    std::atomic<bool> slowEntered_{false};
    std::atomic<bool> slowGaveUp_{false};
    std::vector<std::string> requests_;
    std::map<std::string, std::string> files_;
    int resourcesShown_ = 0;
    QStringList logLines_;
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer http_;
};

}  // namespace

TEST_F(HelpSiteTest, ShowsOnlyAWholePageWithStatus200) {
    const qint64 largest = HelpPageFetch::kLargestPageBytes;
    const struct {
        QString path;
        int status;
        bool shown;
        bool logged;
    } cases[] = {
        {"/page", 200, true, false},
        {"/missing", 404, false, false},
        {"/moved", 302, false, false},  // not followed either (checked below)
        {QStringLiteral("/size/%1").arg(largest), 200, true, false},
        {QStringLiteral("/size/%1").arg(largest + 1), 200, false, true},
        {QStringLiteral("/size/%1").arg(4 * largest), 200, false, true},
    };
    for (const auto& c : cases) {
        const HelpPageResult result = fetch(at(c.path));
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.shown(), c.shown) << c.path;
        EXPECT_EQ(!result.problem.isEmpty(), c.logged) << c.path << " " << result.problem;
        if (!c.shown) {
            EXPECT_TRUE(result.page.isEmpty()) << c.path;
        }
        if (c.logged) {
            EXPECT_TRUE(result.problem.contains(QStringLiteral("larger than %1 bytes").arg(largest)))
                << result.problem;
        }
    }
    EXPECT_EQ(fetch(at("/page")).page, kPage);
    const std::vector<std::string> requests = pageRequests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /page"), 2);  // the redirect added none
}

// A page that came with status 200 and is still not shown says so once in
// the log, with why and where; the panel keeps what it showed.
TEST_F(HelpSiteTest, APageNotShownIsLoggedWithWhyAndWhere) {
    HelpBrowser browser;
    const QUrl tooLarge = at(QStringLiteral("/size/%1").arg(HelpPageFetch::kLargestPageBytes + 1));
    browser.LoadURL(tooLarge);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !logLines_.filter("Page not shown").isEmpty(); },
                                           testing_support::kEventWaitMs));
    EXPECT_FALSE(browser.fetching());
    const QStringList lines = logLines_.filter("Page not shown");
    ASSERT_EQ(lines.size(), 1) << logLines_.join('|');
    EXPECT_EQ(lines[0],
              QStringLiteral("Page not shown: %1 (%2)").arg(fetch(tooLarge).problem, tooLarge.toString()));
    EXPECT_TRUE(
        lines[0].contains(QStringLiteral("larger than %1 bytes").arg(HelpPageFetch::kLargestPageBytes)));
    EXPECT_EQ(browser.pagesShown(), 0);
}

// A site that closes each connection once it has answered (as an HTTP/1.0
// server does) answers the connect's own request first: the page still
// comes, over a connection of its own.
TEST_F(HelpSiteTest, ASiteThatClosesEveryConnectionAfterOneReplyIsRead) {
    TestHttpServer oneReplyEach;
    oneReplyEach.server().set_keep_alive_max_count(1);
    oneReplyEach.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kPage, "text/html");
    });
    oneReplyEach.start();
    const QUrl page(QStringLiteral("http://127.0.0.1:%1/page").arg(oneReplyEach.port()));
    const HelpPageResult result = fetch(page);
    EXPECT_TRUE(result.shown()) << result.failure;
    EXPECT_EQ(result.page, kPage);
}

TEST_F(HelpSiteTest, SendsPathAndQueryButNotTheFragment) {
    const HelpPageResult result = fetch(at("/echo?lang=en&v=%C3%A9#top"));
    EXPECT_TRUE(result.shown());
    EXPECT_EQ(result.page, "/echo?lang=en&v=%C3%A9");
}

TEST_F(HelpSiteTest, RefusedOrUnreachableAddressesGiveNothing) {
    const QString refused[] = {
        QStringLiteral("http://help.example.test:%1/page").arg(http_.port()),  // plain http elsewhere
        QStringLiteral("ftp://127.0.0.1:%1/page").arg(http_.port()),
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("http://127.0.0.1:%1/page").arg(testing_support::unusedLoopbackPort()),
        QString(),
    };
    for (const QString& address : refused) {
        const HelpPageResult result = fetch(QUrl(address));
        EXPECT_EQ(result.status, 0) << address;
        EXPECT_FALSE(result.shown()) << address;
        EXPECT_TRUE(result.problem.isEmpty()) << address;
    }
    EXPECT_TRUE(pageRequests().empty());
}

TEST_F(HelpSiteTest, BackgroundFetchHandsItsPageToTheMainThread) {
    const QThread* handedOn = nullptr;
    std::optional<HelpPageResult> arrived;
    QObject receiver;
    auto fetch =
        HelpPageFetch(at("/slow"), QString()).startInBackground(&receiver, [&](const HelpPageResult& result) {
            handedOn = QThread::currentThread();
            arrived = result;
        });
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return slowEntered_.load(); }, testing_support::kEventWaitMs));
    EXPECT_FALSE(fetch.finished());  // the one at "/slow" still runs
    release();
    fetch.wait();
    EXPECT_FALSE(arrived.has_value());  // not before the main thread's event loop runs
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return arrived.has_value(); }, testing_support::kEventWaitMs));
    EXPECT_EQ(handedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(arrived->shown());
    EXPECT_EQ(arrived->page, kPage);
}

// A fetch held up by the site ends at once when cancelled, and what it
// brings back is never delivered.
TEST_F(HelpSiteTest, CancellingEndsAHeldFetchWithoutWaitingForTheSite) {
    bool arrived = false;
    QObject receiver;
    auto fetch =
        HelpPageFetch(at("/slow"), QString()).startInBackground(&receiver, [&](const HelpPageResult&) {
            arrived = true;
        });
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return slowEntered_.load(); }, testing_support::kEventWaitMs));
    fetch.cancelAndWait();
    EXPECT_FALSE(slowGaveUp_.load());  // returned while the site still held the reply
    release();
    QCoreApplication::processEvents();
    EXPECT_FALSE(arrived);
}

class HelpPageEncodings : public ::testing::TestWithParam<testing_support::LegacyPage> {};

// A page in a legacy encoding reads as written, whether its <meta> or its
// server names the encoding.
TEST_P(HelpPageEncodings, ShowLegacyPagesAsWritten) {
    const testing_support::LegacyPage& page = GetParam();
    const QByteArray bytes = page.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    TestHttpServer http;
    const HelpPageResult result =
        HelpPageFetch(QUrl(testing_support::serveLegacyPage(http, page)), QString()).run();
    ASSERT_TRUE(result.shown()) << result.status << " " << result.problem;
    EXPECT_EQ(result.page, page.text());
    EXPECT_FALSE(result.page.contains(QChar(0xFFFD)));
    EXPECT_EQ(result.bytes, bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, HelpPageEncodings, ::testing::ValuesIn(testing_support::legacyPages()),
                         [](const auto& info) { return info.param.name; });

TEST(HelpPageFetchTls, TrustsOnlyTheGivenRoots) {
    testing_support::StandinProcess standin;
    ASSERT_TRUE(standin.isRunning()) << standin.errorText();
    const QUrl page(standin.baseUrl() + QStringLiteral("/content/quorvane/sidebar.php"));
    const HelpPageResult trusted = HelpPageFetch(page, standin.caFile()).run();
    EXPECT_TRUE(trusted.shown());
    EXPECT_TRUE(trusted.page.contains("Working together with Quorvane"));
    const HelpPageResult systemRoots = HelpPageFetch(page, QString()).run();
    EXPECT_FALSE(systemRoots.shown());
    EXPECT_EQ(systemRoots.status, 0);
}

TEST_F(HelpSiteTest, ViewerShowsThePageAndLoadsNothingElse) {
    HelpBrowser browser;
    browser.LoadURL(at("/page"));
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return browser.pagesShown() == 1; }, testing_support::kEventWaitMs));
    EXPECT_TRUE(browser.toPlainText().contains("Working together"));
    EXPECT_EQ(pageRequests(), std::vector<std::string>{"GET /page"});  // not the image
    EXPECT_FALSE(browser.fetching());
}

TEST_F(HelpSiteTest, ViewerKeepsItsPageWhenTheNextReplyIsNotOne) {
    HelpBrowser browser;
    browser.LoadURL(at("/page"));
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return browser.pagesShown() == 1; }, testing_support::kEventWaitMs));
    const QString shown = browser.toPlainText();
    const qint64 tooLarge = HelpPageFetch::kLargestPageBytes + 1;
    const struct {
        QString path;
        QString why;
    } cases[] = {
        {"/missing", "the site answered 404"},
        {"/moved", "the site answered 302"},
        {QStringLiteral("/size/%1").arg(tooLarge), QStringLiteral("larger than %1 bytes").arg(tooLarge - 1)},
    };
    for (const auto& c : cases) {
        logLines_.clear();
        const size_t before = pageRequests().size();
        browser.LoadURL(at(c.path));
        // The request reaching the server shows the fetch began.
        ASSERT_TRUE(
            testing_support::waitUntil([&] { return pageRequests().size() > before && !browser.fetching(); },
                                       testing_support::kEventWaitMs))
            << c.path;
        EXPECT_EQ(browser.pagesShown(), 1) << c.path;
        EXPECT_EQ(browser.toPlainText(), shown) << c.path;
        // The panel keeps its page, and the log says why the new one is not there.
        ASSERT_EQ(logLines_.size(), 1) << c.path << " " << logLines_.join('|');
        EXPECT_TRUE(logLines_[0].startsWith("Page not shown: ") && logLines_[0].contains(c.why) &&
                    logLines_[0].endsWith(" (" + at(c.path).toString() + ")"))
            << logLines_[0];
    }
}

TEST_F(HelpSiteTest, ViewerRefusesAddressesWithoutFetching) {
    HelpBrowser browser;
    browser.LoadURL(QUrl(QStringLiteral("http://help.example.test:%1/page").arg(http_.port())));
    // The refusal is logged where a fetch would have started.
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return !logLines_.isEmpty(); }, testing_support::kEventWaitMs));
    EXPECT_FALSE(browser.fetching());
    EXPECT_EQ(logLines_.size(), 1);
    EXPECT_TRUE(pageRequests().empty());
}

TEST_F(HelpSiteTest, RefreshDuringAFetchStartsNoOther) {
    HelpBrowser browser;
    browser.LoadURL(at("/slow"));
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return slowEntered_.load(); }, testing_support::kEventWaitMs));
    browser.Refresh();
    browser.Refresh();
    release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return browser.pagesShown() == 1 && !browser.fetching(); },
                                           testing_support::kEventWaitMs));
    browser.Refresh();  // once the page is in, a refresh fetches it anew
    ASSERT_TRUE(testing_support::waitUntil([&] { return browser.pagesShown() == 2 && !browser.fetching(); },
                                           testing_support::kEventWaitMs));
    // Long after any fetch the two early refreshes could have started: one
    // request per page shown.
    EXPECT_EQ(pageRequests(), (std::vector<std::string>{"GET /slow", "GET /slow"}));
}

TEST_F(HelpSiteTest, ClosingTheViewerDuringAFetchNeitherWaitsNorCrashes) {
    auto* browser = new HelpBrowser;
    browser->LoadURL(at("/slow"));
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return slowEntered_.load(); }, testing_support::kEventWaitMs));
    delete browser;  // returns while the server still holds the reply
    release();
    EXPECT_FALSE(slowGaveUp_.load());

    // The late page is dropped; a new viewer still gets its own.
    ASSERT_TRUE(testing_support::waitUntil([&] { return pageRequests().size() == 1; },
                                           testing_support::kEventWaitMs));
    HelpBrowser next;
    next.LoadURL(at("/page"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return next.pagesShown() == 1 && !next.fetching(); },
                                           testing_support::kEventWaitMs));
    EXPECT_EQ(pageRequests().size(), 2u);
}

TEST_F(HelpSiteTest, ViewerShowsTheSitesPicturesAndStyleSheetsAndNothingElse) {
    HelpBrowser browser;
    browser.LoadURL(at("/styled"));
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return browser.pagesShown() == 1; }, testing_support::kEventWaitMs));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return browser.resourcesPending() == 0 && requested("GET /pic.png"); },
        testing_support::kEventWaitMs));
    EXPECT_TRUE(requested("GET /style.css"));
    EXPECT_FALSE(requested("GET /script.js"));  // no scripts
    // The picture is shown as it came; the style sheet styles the page.
    EXPECT_EQ(shownSize(browser, "/pic.png"), QSize(7, 5));
    QTextCursor heading(browser.document()->firstBlock());
    heading.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(heading.charFormat().foreground().color(), QColor(Qt::red));
    // Too large for the cap: not shown, said once in the log, and counted
    // once the page's pictures are in, beside the one line that says the
    // script was left out.
    EXPECT_TRUE(requested("GET /size/17000000"));
    ASSERT_EQ(logLines_.size(), 3) << logLines_.join('|');
    EXPECT_EQ(
        logLines_
            .filter("Page pictures not shown: 1 of 2, each said above (" + at("/styled").toString() + ")")
            .size(),
        1)
        << logLines_.join('|');
    EXPECT_EQ(logLines_.filter("Page simplified: left out with what they hold: script (").size(), 1)
        << logLines_.join('|');
    const QStringList pictures = logLines_.filter("Picture not shown: ");
    ASSERT_EQ(pictures.size(), 1) << logLines_.join('|');
    EXPECT_TRUE(
        pictures[0].contains(QStringLiteral("larger than %1 bytes").arg(HelpPageFetch::kLargestPictureBytes)))
        << pictures[0];
    EXPECT_TRUE(pictures[0].endsWith(" (" + at("/size/17000000").toString() + ")")) << pictures[0];
    // Another site is never asked: the test server is all the network there is.
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::ImageResource, QUrl("https://elsewhere.test/x.png")).isValid());
    const QVariant elsewhere =
        browser.document()->resource(QTextDocument::ImageResource, QUrl("https://elsewhere.test/x.png"));
    EXPECT_EQ(elsewhere.value<QImage>().size(), QSize(1, 1));  // the blank stand-in
}

// A page that names local files: by file://, by absolute path and by a path
// relative to the working folder, where a picture and a style sheet wait.
TEST_F(HelpSiteTest, ViewerNeverReadsALocalFileThePageNames) {
    QTemporaryDir folder;
    ASSERT_TRUE(QImage(300, 200, QImage::Format_RGB32).save(folder.filePath("local.png")));
    QFile css(folder.filePath("local.css"));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("h1 { color: #ff0000; }");
    css.close();
    const QString file = QUrl::fromLocalFile(folder.path()).toString();
    localReferences_ =
        QStringLiteral(
            "<html><head><link rel=\"stylesheet\" href=\"%1/local.css\"></head><body><h1>Local</h1>"
            "<img src=\"%1/local.png\"><img src=\"%2/local.png\"><img src=\"local.png\">"
            "</body></html>")
            .arg(file, folder.path())
            .toStdString();
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());

    HelpBrowser browser;
    browser.resize(400, 300);
    browser.LoadURL(at("/local"));
    const bool shown =
        testing_support::waitUntil([&] { return browser.pagesShown() == 1; }, testing_support::kEventWaitMs);
    // "local.png" counts from the page: the site is asked, and has none.
    const bool settled = testing_support::waitUntil(
        [&] { return browser.resourcesPending() == 0 && requested("GET /local.png"); },
        testing_support::kEventWaitMs);
    const QSizeF laidOut = browser.document()->documentLayout()->documentSize();
    QDir::setCurrent(before);
    ASSERT_TRUE(shown && settled);

    EXPECT_LT(laidOut.height(), 100);  // no 300 x 200 picture in it
    for (const QString& name :
         {file + "/local.png", folder.path() + "/local.png", QStringLiteral("local.png")}) {
        const QVariant picture = browser.document()->resource(QTextDocument::ImageResource, QUrl(name));
        EXPECT_NE(picture.value<QImage>().size(), QSize(300, 200)) << name;
    }
    QTextCursor heading(browser.document()->firstBlock());
    heading.movePosition(QTextCursor::NextCharacter);
    EXPECT_NE(heading.charFormat().foreground().color(), QColor(Qt::red));
}

TEST_F(HelpSiteTest, LinksOfTheSiteOpenInThePanelOthersInTheBrowser) {
    HelpBrowser browser;
    QList<QUrl> opened;
    browser.setOpener([&](const QUrl& url) { opened << url; });
    browser.LoadURL(at("/styled"));
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return browser.pagesShown() == 1; }, testing_support::kEventWaitMs));

    emit browser.anchorClicked(QUrl("https://elsewhere.test/about"));
    emit browser.anchorClicked(QUrl("mailto:support@example.test"));
    emit browser.anchorClicked(QUrl("javascript:alert(1)"));
    emit browser.anchorClicked(QUrl("file:///etc/passwd"));
    emit browser.anchorClicked(QUrl("#part"));  // a place on this page
    EXPECT_EQ(opened,
              (QList<QUrl>{QUrl("https://elsewhere.test/about"), QUrl("mailto:support@example.test")}));
    EXPECT_EQ(logLines_.filter("link not followed").size(), 2);

    emit browser.anchorClicked(QUrl("page"));  // relative: this site
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return browser.pagesShown() == 2; }, testing_support::kEventWaitMs));
    EXPECT_EQ(browser.pageUrl(), at("/page"));
    EXPECT_TRUE(browser.toPlainText().contains("Working together"));
    EXPECT_EQ(opened.size(), 2);
}

// Pictures past the pixel cap are refused before they are decoded (see the
// decode's own test); the page shows a blank in their place and says why.
TEST_F(HelpSiteTest, PicturesPastThePixelCapShowBlanksAndAreLogged) {
    serve("huge.png", testing_support::headerOnlyPng(QSize(8200, 8200)));
    serve("small.png", testing_support::solidPng(QSize(7, 5)));
    servePage("page.html", {"huge.png", "small.png", "huge.png?again"});
    HelpBrowser browser;
    ASSERT_TRUE(showWithPictures(browser, "page.html"));
    EXPECT_EQ(shownSize(browser, "/files/small.png"), QSize(7, 5));
    EXPECT_EQ(shownSize(browser, "/files/huge.png"), QSize(1, 1));
    EXPECT_EQ(shownSize(browser, "/files/huge.png?again"), QSize(1, 1));
    EXPECT_EQ(logLines_
                  .filter(QStringLiteral("Picture not shown: 8200 x 8200 pixels, more than 67108864 (") +
                          at("/files/huge.png").toString())
                  .size(),
              2)
        << logLines_.join('|');
}

// An ordinary screenshot, larger than any page may be, is fetched whole and
// shown at its own proportions; a picture's bytes are never read as text.
TEST_F(HelpSiteTest, AScreenshotOfMegabytesIsShown) {
    const QByteArray screenshot = testing_support::noisyPng(QSize(1920, 1080), 1'433'436);
    ASSERT_GT(screenshot.size(), HelpPageFetch::kLargestPageBytes);
    serve("screenshot.png", screenshot);
    serve("page.html", "<p>A screenshot</p><img src=\"screenshot.png\" width=\"320\">");
    HelpBrowser browser;
    browser.resize(343, 460);
    ASSERT_TRUE(showWithPictures(browser, "page.html"));
    EXPECT_EQ(pictureBox(browser, "screenshot.png"), QSize(320, 180));
    // Kept at twice the viewer's width, laid out at its own size.
    const QSize shown = shownSize(browser, "/files/screenshot.png");
    EXPECT_EQ(shown.width(), 1920);
    EXPECT_NEAR(shown.height(), 1080, 2);
    EXPECT_TRUE(logLines_.filter("not shown").isEmpty()) << logLines_.join('|');

    const HelpPageResult picture =
        HelpPageFetch(at("/files/screenshot.png"), QString(), HelpPageFetch::Content::Picture).run();
    EXPECT_TRUE(picture.shown()) << picture.problem;
    EXPECT_EQ(picture.bytes, screenshot);
    EXPECT_TRUE(picture.page.isEmpty());
}

// Sizes as a browser reads them: in pixels, in percent of the text's width
// (weighed again when the viewer is resized), in the style; a picture the
// page carries itself (data:) is shown; one that cannot be had shows its
// alt text.
TEST_F(HelpSiteTest, PicturesAreSizedAndShownAsABrowserShowsThem) {
    serve("wide.png", testing_support::solidPng(QSize(400, 100)));
    serve("photo.png", testing_support::solidPng(QSize(320, 240)));
    const QByteArray inPage = testing_support::solidPng(QSize(7, 5)).toBase64();
    serve("page.html",
          "<p>Sizes</p><img src=\"wide.png\" width=\"50%\"><img src=\"photo.png\" width=\"160px\">"
          "<img src=\"photo.png?styled\" style=\"width: 32px\"><img src=\"data:image/png;base64," +
              inPage +
              "\"><img src=\"gone.png\" alt=\"The booking diagram\">"
              "<img src=\"https://pictures.example.invalid/elsewhere.png\" alt=\"A picture from elsewhere\">"
              "<p>end</p>");
    HelpBrowser browser;
    browser.resize(343, 460);
    browser.show();
    ASSERT_TRUE(showWithPictures(browser, "page.html"));
    const int textWidth = browser.viewport()->width() - 2 * int(browser.document()->documentMargin());
    const QSize half = pictureBox(browser, "wide.png");
    EXPECT_NEAR(half.width(), textWidth / 2, 10) << textWidth;
    EXPECT_EQ(half.height(), qRound(half.width() / 4.0));
    EXPECT_EQ(pictureBox(browser, "photo.png"), QSize(160, 120));
    EXPECT_EQ(pictureBox(browser, "photo.png?styled"), QSize(32, 24));
    const QString carried = "data:image/png;base64," + QString::fromLatin1(inPage);
    EXPECT_EQ(pictureBox(browser, carried), QSize(7, 5));
    const QVariant drawn = browser.document()->resource(QTextDocument::ImageResource, QUrl(carried));
    EXPECT_EQ(drawn.value<QPixmap>().deviceIndependentSize().toSize(), QSize(7, 5));
    EXPECT_TRUE(browser.toPlainText().contains("The booking diagram")) << browser.toPlainText();
    EXPECT_EQ(requestCount("GET /files/gone.png"), 1);
    // Another site is never asked: its picture shows its alt text from the
    // start, said once.
    EXPECT_TRUE(browser.toPlainText().contains("A picture from elsewhere")) << browser.toPlainText();
    const QString elsewhere =
        "Picture not shown: not on the page's site (https://pictures.example.invalid/elsewhere.png)";
    EXPECT_EQ(logLines_.filter(elsewhere).size(), 1) << logLines_.join('|');

    // Wider: the share of the width follows, weighed again.
    browser.resize(643, 460);
    ASSERT_TRUE(testing_support::waitFor(
        "the page weighed at the new width",
        [&] { return pictureBox(browser, "wide.png").width() > half.width() + 100; },
        testing_support::kEventWaitMs,
        [&] { return "box: " + std::to_string(pictureBox(browser, "wide.png").width()); }));
    EXPECT_EQ(pictureBox(browser, "photo.png"), QSize(160, 120));
    EXPECT_TRUE(browser.toPlainText().contains("A picture from elsewhere")) << browser.toPlainText();
    // What the page's first reading said is not said again when it is
    // weighed again.
    EXPECT_EQ(logLines_.filter(elsewhere).size(), 1) << logLines_.join('|');
}

// A picture as wide as the text, on a page whose own rules give its body a
// margin, is as wide as the text within that margin, beside it as the
// text is: the page does not scroll sideways.
TEST_F(HelpSiteTest, AShareOfTheWidthIsOfWhatThePagesMarginsLeave) {
    serve("wide.png", testing_support::solidPng(QSize(400, 100)));
    serve("page.html",
          "<html><head><style>body { margin: 30px }</style></head><body><p>Margins</p>"
          "<img src=\"wide.png\" width=\"100%\"><p>end</p></body></html>");
    HelpBrowser browser;
    browser.resize(343, 460);
    browser.show();
    ASSERT_TRUE(showWithPictures(browser, "page.html"));
    const int textWidth = browser.viewport()->width() - 2 * int(browser.document()->documentMargin());
    const int scrollBar = browser.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &browser);
    const QSize box = pictureBox(browser, "wide.png");
    EXPECT_LE(box.width(), textWidth - 60);
    EXPECT_GE(box.width(), textWidth - 60 - scrollBar - 2);
    EXPECT_EQ(browser.horizontalScrollBar()->maximum(), 0);
    const QTextBlock picture = browser.document()->findBlock(
        browser.document()->find(QString(QChar::ObjectReplacementCharacter)).position());
    EXPECT_EQ(picture.blockFormat().leftMargin(), browser.document()->begin().blockFormat().leftMargin());
}

// A thousand pictures the page gives no size: each is fetched once and gets
// its own box, the same in every run.
// Counts a widget's paints and where each was.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    QList<QRect> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
};

// A picture that arrives is drawn by repainting the line that holds it,
// and one that arrives off screen by no repaint at all: a page of many
// pictures does not repaint the whole viewer for each. Scrolled to, those
// that arrived off screen are there.
// A site serving `page`, whose red 20 x 20 pictures (red.png, whatever the
// query) are held back until letGo.
class HeldPictureSite {
public:
    explicit HeldPictureSite(const QString& page) {
        site_.server().Get(R"(/red.png)", [this](const httplib::Request&, httplib::Response& response) {
            testing_support::holdUntil([this] { return bool(letGo); });
            response.set_content(testing_support::solidPng(QSize(20, 20), Qt::red).toStdString(),
                                 "image/png");
        });
        site_.server().Get("/page.html", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page.toStdString(), "text/html");
        });
        site_.start();
    }
    QUrl page() { return QUrl(QStringLiteral("http://127.0.0.1:%1/page.html").arg(site_.port())); }

    std::atomic<bool> letGo{false};

private:
    TestHttpServer site_;
};

// Shows `site`'s page in `browser` and waits until the page itself is
// drawn, its pictures still held back; what `paints` saw is then cleared.
::testing::AssertionResult showPageDrawn(HelpBrowser& browser, PaintCounter& paints, HeldPictureSite& site) {
    qsizetype paintsBeforeThePage = -1;
    const QMetaObject::Connection shown = QObject::connect(
        &browser, &ui::PageBrowser::pageShown, [&] { paintsBeforeThePage = paints.painted.size(); });
    browser.LoadURL(site.page());
    ::testing::AssertionResult drawn = testing_support::waitUntil(
        [&] { return paintsBeforeThePage >= 0 && paints.painted.size() > paintsBeforeThePage; });
    QObject::disconnect(shown);
    paints.painted.clear();
    return drawn;
}

TEST_F(HelpSiteTest, AnArrivalRepaintsOnlyWhereThePictureIsOnScreen) {
    QString page =
        QStringLiteral("<html><body><p>Top <img src=\"red.png?top\" width=\"20\" height=\"20\"></p>");
    for (int i = 0; i < 200; ++i) page += QStringLiteral("<p>Line %1</p>").arg(i);
    for (int i = 0; i < 20; ++i)
        page += QStringLiteral("<img src=\"red.png?%1\" width=\"20\" height=\"20\">").arg(i);
    HeldPictureSite site(page);
    HelpBrowser browser;
    browser.resize(343, 460);
    browser.show();
    PaintCounter paints(*browser.viewport());
    ASSERT_TRUE(showPageDrawn(browser, paints, site));
    const qreal lineHeight = browser.document()->documentLayout()->documentSize().height() / 200;
    site.letGo = true;
    ASSERT_TRUE(testing_support::waitFor(
        "the pictures, and the one on screen drawn",
        [&] { return browser.resourcesPending() == 0 && !paints.painted.isEmpty(); },
        testing_support::kEventWaitMs,
        [&] { return std::to_string(browser.resourcesPending()) + " pictures on their way"; }));
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    for (const QRect& painted : std::as_const(paints.painted)) {
        EXPECT_LE(painted.height(), 3 * lineHeight)
            << "repainted " << painted.height() << " px of " << browser.viewport()->height();
        EXPECT_LT(painted.top(), 3 * lineHeight) << "a repaint off the top line";
    }
    browser.verticalScrollBar()->setValue(browser.verticalScrollBar()->maximum());
    const QImage bottom = browser.viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < bottom.height(); ++y)
        for (int x = 0; x < bottom.width(); ++x) red += bottom.pixel(x, y) == qRgb(255, 0, 0);
    // Most of the twenty 20 x 20 red pictures (the last line may be cut).
    EXPECT_GE(red, 20 * 20 * 15) << "pictures below the screen: " << red << " red pixels";
}

// When the viewer says its pictures are in, they are drawn: the last
// arrivals are not left to a later repaint.
TEST_F(HelpSiteTest, ThePicturesAreDrawnWhenTheViewerSaysTheyAreIn) {
    HeldPictureSite site(QStringLiteral(
        "<html><body><p>Top <img src=\"red.png\" width=\"20\" height=\"20\"></p></body></html>"));
    HelpBrowser browser;
    browser.resize(343, 460);
    browser.show();
    PaintCounter paints(*browser.viewport());
    ASSERT_TRUE(showPageDrawn(browser, paints, site));
    qsizetype paintsWhenIn = -1;
    QObject::connect(&browser, &ui::PageBrowser::resourcesShown,
                     [&] { paintsWhenIn = paints.painted.size(); });
    site.letGo = true;
    ASSERT_TRUE(testing_support::waitUntil([&] { return paintsWhenIn >= 0; }));
    EXPECT_GT(paintsWhenIn, 0) << "said to be in before it was drawn";
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
}

TEST_F(HelpSiteTest, AThousandUnsizedPicturesAllGetTheirBoxes) {
    serve("square.png", testing_support::solidPng(QSize(100, 100)));
    QString page = QStringLiteral("<html><body><p>Many</p>");
    for (int i = 0; i < 1000; ++i) page += QStringLiteral("<img src=\"square.png?%1\">").arg(i);
    serve("many.html", (page + QStringLiteral("<p>end</p></body></html>")).toUtf8());
    HelpBrowser browser;
    browser.resize(343, 460);
    ASSERT_TRUE(showWithPictures(browser, "many.html"));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(pictureBox(browser, QStringLiteral("square.png?%1").arg(i)), QSize(100, 100)) << i;
    EXPECT_EQ(requestCount("GET /files/square.png"), 1000);
    // At most four to a line of the 343 px viewer: each line 100 px high.
    EXPECT_GE(browser.document()->documentLayout()->documentSize().height(), 1000 / 4 * 100);
}

// The pictures are decoded where they were fetched: the main thread spends
// a fraction of what decoding them takes, in processor time of its own,
// decoding them measured beside the page.
TEST_F(HelpSiteTest, PicturesAreDecodedOffTheMainThread) {
    const QByteArray picture = testing_support::solidPng(QSize(3000, 3000));
    const QStringList names{"a.png", "b.png", "c.png"};
    for (const QString& name : names) serve(name.toStdString(), picture);
    servePage("page.html", names);
    const auto decodeNs = [&] {
        const qint64 started = testing_support::threadCpuNs();
        for (int i = 0; i < names.size(); ++i) EXPECT_FALSE(QImage::fromData(picture).isNull());
        return testing_support::threadCpuNs() - started;
    };

    HelpBrowser browser;
    ::testing::AssertionResult shown = ::testing::AssertionSuccess();
    const testing_support::Beside<qint64> mainThread = testing_support::measuredBeside(decodeNs, [&] {
        const qint64 started = testing_support::threadCpuNs();
        shown = showWithPictures(browser, "page.html");
        return testing_support::threadCpuNs() - started;
    });
    ASSERT_TRUE(shown);
    for (const QString& name : names) EXPECT_EQ(shownSize(browser, "/files/" + name), QSize(3000, 3000));
    EXPECT_LT(mainThread.figure * 2, mainThread.measureNs)
        << mainThread.figure << " ns against " << mainThread.measureNs << " ns";
}

// Pictures each within the cap that together would pass the page's total
// as they came: scaled down to the viewer, they all fit, and each is laid
// out at its own size.
TEST_F(HelpSiteTest, APagesPicturesAreKeptAtTheViewersSize) {
    serve("large.png", testing_support::solidPng(QSize(4000, 4000)));  // 64,000,000 bytes decoded
    QStringList names;
    for (int i = 0; i < 5; ++i) names << QStringLiteral("large.png?%1").arg(i);
    servePage("page.html", names);
    HelpBrowser browser;
    browser.resize(343, 460);
    ASSERT_TRUE(showWithPictures(browser, "page.html"));
    for (const QString& name : names) {
        EXPECT_EQ(shownSize(browser, "/files/" + name), QSize(4000, 4000)) << name;
        const QPixmap kept =
            browser.document()->resource(QTextDocument::ImageResource, at("/files/" + name)).value<QPixmap>();
        EXPECT_LE(kept.width(), 2 * std::max(browser.width(), ui::PageResources::kNarrowestViewer));
    }
    EXPECT_TRUE(logLines_.filter("Picture not shown").isEmpty()) << logLines_.join('|');
}

// Every picture is shown, however many the page has, while they fit the
// page's budget: a wall of 200 different pictures of 48 x 48.
TEST_F(HelpSiteTest, EveryPictureWithinThePagesBudgetIsShown) {
    serve("small.png", testing_support::solidPng(QSize(48, 48)));
    QString page = QStringLiteral("<html><body><h1>Members</h1>");
    for (int i = 0; i < 200; ++i)
        page += QStringLiteral("<img src=\"small.png?%1\" width=\"48\" height=\"48\">").arg(i);
    serve("wall.html", (page + QStringLiteral("</body></html>")).toUtf8());
    HelpBrowser browser;
    ASSERT_TRUE(showWithPictures(browser, "wall.html"));
    EXPECT_EQ(requestCount("GET /files/small.png"), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(shownSize(browser, QStringLiteral("/files/small.png?%1").arg(i)), QSize(48, 48)) << i;
    EXPECT_TRUE(logLines_.filter("not shown").isEmpty()) << logLines_.join('|');
}

// A picture of which the page gives one side or none is shown at first in
// the box the page gives it, the text not waiting for it; once it has
// arrived, the page is weighed again with its size and it takes its own
// proportions, within the longest side a length may have. One that never
// comes keeps the box the page gives it.
TEST_F(HelpSiteTest, APicturesBoxComesFromItsOwnSizeOnceItArrives) {
    serve("tall2000.png", testing_support::solidPng(QSize(1, 2000)));
    serve("wide.png", testing_support::solidPng(QSize(40, 10)));
    serve("page.html",
          "<p>before</p><img src=\"tall2000.png\" width=\"4096\"><img src=\"wide.png\" height=\"20\">"
          "<img src=\"wide.png?plain\"><img src=\"missing.png\" width=\"30\"><p>after</p>");
    HelpBrowser browser;
    browser.resize(343, 460);
    std::optional<QSize> tallWhenShown;
    QObject::connect(&browser, &HelpBrowser::pageShown,
                     [&] { tallWhenShown = pictureBox(browser, "tall2000.png"); });
    ASSERT_TRUE(showWithPictures(browser, "page.html"));
    ASSERT_TRUE(tallWhenShown.has_value());
    EXPECT_EQ(*tallWhenShown, QSize(4096, 4096));
    EXPECT_EQ(pictureBox(browser, "tall2000.png"), QSize(4096, 4096));
    EXPECT_EQ(pictureBox(browser, "wide.png"), QSize(80, 20));
    EXPECT_EQ(pictureBox(browser, "wide.png?plain"), QSize(40, 10));
    EXPECT_EQ(pictureBox(browser, "missing.png"), QSize(30, 30));
    EXPECT_GT(browser.document()->documentLayout()->documentSize().height(), 4096);
    // Each fetched once: wide.png and wide.png?plain, and the tall one.
    EXPECT_EQ(requestCount("GET /files/wide.png"), 2);
    EXPECT_EQ(requestCount("GET /files/tall2000.png"), 1);
}

// A picture that arrives while its box is still the one guessed for it is
// drawn at its own proportions inside that box, not stretched to it: the
// page here cannot be weighed again (its reader is gone), so the guess
// stays.
TEST_F(HelpSiteTest, APictureInAGuessedBoxIsDrawnAtItsOwnProportions) {
    serve("photo.png", testing_support::solidPng(QSize(320, 240), Qt::red));
    serve("page.html", "<p>before</p><img src=\"photo.png\" width=\"160\"><p>after</p>");
    const QString reader = ui::pageReaderProgram();
    const auto restore = qScopeGuard([reader] { ui::setPageReaderProgram(reader); });
    HelpBrowser browser;
    browser.resize(343, 460);
    browser.show();
    QObject::connect(&browser, &HelpBrowser::pageShown,
                     [] { ui::setPageReaderProgram(QStringLiteral("/nonexistent/quorvane-page-reader")); });
    ASSERT_TRUE(showWithPictures(browser, "page.html"));
    ASSERT_EQ(pictureBox(browser, "photo.png"), QSize(160, 160));
    EXPECT_FALSE(logLines_.filter("Page not weighed again, kept as it was").isEmpty()) << logLines_.join('|');
    const QImage shown = browser.viewport()->grab().toImage();
    QRect red;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) == qRgb(255, 0, 0)) red |= QRect(x, y, 1, 1);
    EXPECT_EQ(red.size(), QSize(160, 120)) << "drawn " << red.width() << " x " << red.height();
}

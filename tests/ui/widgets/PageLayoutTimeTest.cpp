// The help panel (and the feed window, which shows pages in the same
// viewer) shows ordinary pages whole, and hostile ones at little cost to
// the main thread.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <mutex>

#include "CostlyPages.h"
#include "PeakMemory.h"
#include "PictureBytes.h"
#include "TestHttpServer.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "platform/AppLog.h"
#include "ui/widgets/HelpBrowser.h"
#include "ui/widgets/PageResources.h"

namespace {

using ui::HelpBrowser;

constexpr int kWaitMs = 120000;
// Of the main thread's own processor time, for one page: sanitizers slow
// this code ten times over, where the pages bounded here cost seconds to
// minutes uncut. A line of a hundred thousand letters that change script
// at each letter is laid out letter by letter: it is allowed more.
constexpr qint64 kMostMainThreadMs = 3000;
constexpr qint64 kMostMainThreadMsForScripts = 10000;

// The text as the viewer shows it, and its tables. These pages have no run
// long enough to be given a place to break, so none may show.
QString comparableText(const QTextDocument& document) { return document.toPlainText().simplified(); }

int tableCount(const QTextDocument& document) {
    int tables = 0;
    QList<QTextFrame*> frames{document.rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeFirst();
        tables += qobject_cast<QTextTable*>(frame) != nullptr;
        frames += frame->childFrames();
    }
    return tables;
}

class PageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        http_.server().Get(R"(/files/(.*))",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               std::lock_guard lock(mutex_);
                               const auto file = files_.find(request.matches[1]);
                               if (file == files_.end()) {
                                   response.status = 404;
                                   return;
                               }
                               response.set_content(file->second, "application/octet-stream");
                           });
        http_.start();
        platform::AppLog::setWriter([this](const QString&, const QString& line, bool) { logLines_ << line; });
    }
    void TearDown() override { platform::AppLog::setWriter({}); }

    void serve(const std::string& name, const QByteArray& bytes) {
        std::lock_guard lock(mutex_);
        files_[name] = bytes.toStdString();
    }
    QUrl at(const std::string& name) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/files/%2")
                        .arg(http_.port())
                        .arg(QString::fromStdString(name)));
    }
    // Shows the page at `name` in `browser`, all it names in and laid out;
    // gives the main thread's processor time that took, or -1.
    qint64 show(HelpBrowser& browser, const std::string& name) {
        browser.show();
        const qint64 started = testing_support::threadCpuNs();
        browser.LoadURL(at(name));
        const bool settled = QTest::qWaitFor(
            [&] { return browser.pagesShown() == 1 && browser.resourcesPending() == 0; }, kWaitMs);
        (void)browser.document()->documentLayout()->documentSize();
        browser.viewport()->repaint();
        return settled ? (testing_support::threadCpuNs() - started) / 1000000 : -1;
    }

    TestHttpServer http_;
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    QStringList logLines_;
};

// At the help panel's width and at the feed window's.
TEST_F(PageLayoutTest, OrdinaryPagesComeThroughWholeAsWritten) {
    for (const auto& page : testing_support::ordinaryPages()) {
        serve("page.html", page.html.toUtf8());
        QTextDocument asWritten;
        asWritten.setHtml(page.html);
        for (const QSize size : {QSize(343, 460), QSize(600, 400)}) {
            HelpBrowser browser;
            browser.resize(size);
            ASSERT_GE(show(browser, "page.html"), 0) << page.name;
            EXPECT_EQ(comparableText(*browser.document()), comparableText(asWritten)) << page.name;
            EXPECT_EQ(tableCount(*browser.document()), tableCount(asWritten)) << page.name;
        }
        EXPECT_TRUE(logLines_.filter("cut").isEmpty()) << page.name << logLines_.join('|');
    }
}

TEST_F(PageLayoutTest, CostlyPagesTakeTheMainThreadLittleTime) {
    for (const auto& page : testing_support::costlyPages()) {
        serve("page.html", page.html.toUtf8());
        HelpBrowser browser;
        browser.resize(343, 460);
        const qint64 busyMs = show(browser, "page.html");
        ASSERT_GE(busyMs, 0) << page.name;
        const bool scripts = QByteArray(page.name).contains("Hebrew");
        EXPECT_LT(busyMs, scripts ? kMostMainThreadMsForScripts : kMostMainThreadMs) << page.name;
        RecordProperty(page.name, static_cast<int>(busyMs));
        // Its text is all there, however deep it was, or it was cut with a
        // note saying so.
        const QString text = browser.toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("end")) || text.contains(QStringLiteral("deep")) ||
                    text.contains(QStringLiteral("[cut, ")))
            << page.name << ": " << text.right(40);
    }
}

// Pictures whose headers lie about what they decode to, or that carry
// text that inflates to gigabytes, cost what they really are: the liars are
// refused, the text is never inflated.
TEST_F(PageLayoutTest, PicturesAreBoundedByWhatIsReallyDecoded) {
    serve("screen.gif", testing_support::screenGif(5600));
    serve("liar.ico", testing_support::lyingIcon(QSize(5600, 5600)));
    serve("text.png", testing_support::pngWithTextChunks(925000));
    QString html = QStringLiteral("<p>pictures</p>");
    for (int i = 0; i < 14; ++i)
        html += QStringLiteral("<img src=\"screen.gif?%1\"><img src=\"liar.ico?%1\">").arg(i);
    html += QStringLiteral("<img src=\"text.png\"><p>end</p>");
    serve("page.html", html.toUtf8());
    HelpBrowser browser;
    browser.resize(343, 460);
    ASSERT_GE(show(browser, "page.html"), 0);
    const auto shown = [&](const std::string& name) {
        return browser.document()->resource(QTextDocument::ImageResource, at(name)).value<QImage>().size();
    };
    EXPECT_EQ(shown("screen.gif?0"), QSize(1, 1));
    EXPECT_EQ(shown("liar.ico?0"), QSize(1, 1));
    EXPECT_EQ(shown("text.png"), QSize(1, 1));
    EXPECT_EQ(logLines_.filter("Picture not shown: ").size(), 28) << logLines_.join('|');
    EXPECT_EQ(logLines_
                  .filter("not decoded within 67108864 bytes: Unable to read image data (" +
                          at("screen.gif?0").toString() + ")")
                  .size(),
              1)
        << logLines_.join('|');
    EXPECT_LT(testing_support::peakMemoryMb(), 1500);
}

// One large picture used a hundred times, and as the background of five
// hundred paragraphs: scaled to the viewer once, converted once.
TEST_F(PageLayoutTest, APictureUsedManyTimesIsMadeReadyOnce) {
    serve("big.png", testing_support::translucentPng(QSize(4000, 4000)));
    serve("page.html",
          (QStringLiteral("<p>pictures</p>") + QStringLiteral("<img src=\"big.png\">").repeated(100) +
           QStringLiteral("<p style=\"background-image: url(big.png)\">paragraph</p>").repeated(500) +
           QStringLiteral("<p>end</p>"))
              .toUtf8());
    HelpBrowser browser;
    browser.resize(343, 460);
    const qint64 busyMs = show(browser, "page.html");
    ASSERT_GE(busyMs, 0);
    EXPECT_LT(busyMs, kMostMainThreadMs);
    RecordProperty("main_thread_ms", static_cast<int>(busyMs));
    const QVariant picture = browser.document()->resource(QTextDocument::ImageResource, at("big.png"));
    ASSERT_EQ(picture.userType(), QMetaType::QPixmap);
    const QPixmap pixmap = picture.value<QPixmap>();
    EXPECT_LE(pixmap.width(), 2 * std::max(browser.width(), ui::PageResources::kNarrowestViewer));
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(4000, 4000));  // laid out as the page says
    EXPECT_LT(testing_support::peakMemoryMb(), 1500);
}

}  // namespace

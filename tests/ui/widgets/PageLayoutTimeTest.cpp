// The help panel (and the feed window, which shows pages in the same
// viewer) shows ordinary pages whole, and hostile ones at little cost to
// the main thread.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPixmap>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <memory>
#include <mutex>

#include "CostlyPages.h"
#include "EventWait.h"
#include "HeldWork.h"
#include "MeasuredBeside.h"
#include "PageAllowance.h"
#include "PeakMemory.h"
#include "PictureBoxes.h"
#include "PictureBytes.h"
#include "TestHttpServer.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "platform/AppLog.h"
#include "ui/widgets/HelpBrowser.h"
#include "ui/widgets/PageReaderClient.h"
#include "ui/widgets/PageResources.h"

namespace {

using ui::HelpBrowser;

constexpr int kWaitMs = testing_support::kProcessWaitMs;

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
                               // A file whose name starts "held" comes once let go of.
                               if (request.matches[1].str().rfind("held", 0) == 0) {
                                   testing_support::holdUntil([this] {
                                       std::lock_guard lock(mutex_);
                                       return letGo_;
                                   });
                               }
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
    void TearDown() override {
        letHeldFilesGo();
        platform::AppLog::setWriter({});
    }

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
        const qint64 started = testing_support::threadWorkNs();
        browser.LoadURL(at(name));
        const bool settled = static_cast<bool>(testing_support::waitUntil(
            [&] { return browser.pagesShown() == 1 && browser.resourcesPending() == 0; }, kWaitMs));
        (void)browser.document()->documentLayout()->documentSize();
        browser.viewport()->repaint();
        return settled ? (testing_support::threadWorkNs() - started) / 1000000 : -1;
    }

    // Shows the page at `name` in a new help panel, which `browser` keeps:
    // a round of OwnBuildPageReader::weigh().
    qint64 showInANewPanel(std::unique_ptr<HelpBrowser>& browser, const std::string& name) {
        browser.reset();
        browser = std::make_unique<HelpBrowser>();
        browser->resize(343, 460);
        return show(*browser, name);
    }

    void letHeldFilesGo() {
        std::lock_guard lock(mutex_);
        letGo_ = true;
    }

    std::mutex mutex_;
    bool letGo_ = false;
    std::map<std::string, std::string> files_;
    QStringList logLines_;
    // After what its handler uses: it stops, and its handlers end, first.
    TestHttpServer http_;
};

// Each page in a case of its own: one costly page can take a sanitizer
// build on a busy machine a good part of a minute.
class OrdinaryPageTest : public PageLayoutTest,
                         public ::testing::WithParamInterface<testing_support::NamedPage> {};
class CostlyPageTest : public PageLayoutTest,
                       public ::testing::WithParamInterface<testing_support::NamedPage> {
protected:
    const testing_support::OwnBuildPageReader ownBuildReader_;
};

std::string caseName(const ::testing::TestParamInfo<testing_support::NamedPage>& info) {
    return "Page" + std::to_string(info.index);
}

// At the help panel's width and at the feed window's.
TEST_P(OrdinaryPageTest, ComesThroughWholeAsWritten) {
    const auto& page = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Pages, OrdinaryPageTest, ::testing::ValuesIn(testing_support::ordinaryPages()),
                         caseName);

TEST_P(CostlyPageTest, TakesTheMainThreadLittleTime) {
    const auto& page = GetParam();
    serve("page.html", page.html.toUtf8());
    for (const auto& [name, bytes] : page.files) serve(name.toStdString(), bytes);
    std::unique_ptr<HelpBrowser> browser;
    const testing_support::MainThreadCost cost =
        ownBuildReader_.weigh([&] { return showInANewPanel(browser, "page.html"); });
    ASSERT_GE(cost.pageMs, 0) << page.name;
    EXPECT_LT(cost.pageMs, cost.mostMs) << page.name;
    // Its text is all there, however deep it was, or it was cut with a
    // note saying so.
    const QString text = browser->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("end")) || text.contains(QStringLiteral("deep")) ||
                text.contains(QStringLiteral("[cut, ")))
        << page.name << ": " << text.right(40);
}

INSTANTIATE_TEST_SUITE_P(Pages, CostlyPageTest, ::testing::ValuesIn(testing_support::costlyPages()),
                         caseName);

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
    const testing_support::OwnBuildPageReader ownBuildReader;
    serve("big.png", testing_support::translucentPng(QSize(4000, 4000)));
    serve("page.html",
          (QStringLiteral("<p>pictures</p>") + QStringLiteral("<img src=\"big.png\">").repeated(100) +
           QStringLiteral("<p style=\"background-image: url(big.png)\">paragraph</p>").repeated(500) +
           QStringLiteral("<p>end</p>"))
              .toUtf8());
    std::unique_ptr<HelpBrowser> browser;
    const testing_support::MainThreadCost cost =
        ownBuildReader.weigh([&] { return showInANewPanel(browser, "page.html"); });
    ASSERT_GE(cost.pageMs, 0);
    EXPECT_LT(cost.pageMs, cost.mostMs);
    const QVariant picture = browser->document()->resource(QTextDocument::ImageResource, at("big.png"));
    ASSERT_EQ(picture.userType(), QMetaType::QPixmap);
    const QPixmap pixmap = picture.value<QPixmap>();
    EXPECT_LE(pixmap.width(), 2 * std::max(browser->width(), ui::PageResources::kNarrowestViewer));
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(4000, 4000));  // laid out as the page says
    EXPECT_LT(testing_support::peakMemoryMb(), 1500);
}

// Page A names 32 pictures without a size and links to page B, which has
// three of its own: after the link, B's pictures are the ones fetched.
TEST_F(PageLayoutTest, APageOpenedByALinkFetchesItsOwnPictures) {
    QString pageA = QStringLiteral("<p><a href=\"b.html\">to B</a></p>");
    for (int i = 0; i < 32; ++i) {
        serve("a" + std::to_string(i) + ".png", testing_support::solidPng(QSize(5, 5)));
        pageA += QStringLiteral("<img src=\"a%1.png\">").arg(i);
    }
    serve("a.html", pageA.toUtf8());
    serve("b.html", "<p>B</p><img src=\"b0.png\"><img src=\"b1.png\"><img src=\"b2.png\">");
    for (int i = 0; i < 3; ++i)
        serve("b" + std::to_string(i) + ".png", testing_support::solidPng(QSize(7, 3)));
    HelpBrowser browser;
    browser.resize(343, 460);
    browser.setSite(at("a.html"));
    ASSERT_GE(show(browser, "a.html"), 0);
    emit browser.anchorClicked(QUrl(QStringLiteral("b.html")));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return browser.pagesShown() == 2 && !browser.fetching() && browser.resourcesPending() == 0; },
        kWaitMs));
    for (int i = 0; i < 3; ++i) {
        const QVariant picture =
            browser.document()->resource(QTextDocument::ImageResource, at("b" + std::to_string(i) + ".png"));
        EXPECT_EQ(picture.value<QPixmap>().size(), QSize(7, 3)) << i;
    }
}

// A link to an anchor of the page on show scrolls the view to it, whether
// the page names it by name or by id.
TEST_F(PageLayoutTest, ALinkToAnAnchorScrollsTheViewToIt) {
    const QString filler = QStringLiteral("<p>%1</p>").arg(testing_support::prose(60, 1)).repeated(40);
    serve("page.html", (QStringLiteral("<p><a href=\"#named\">named</a> <a href=\"#withid\">id</a></p>") +
                        filler + QStringLiteral("<h2 id=\"withid\">By id</h2>") + filler +
                        QStringLiteral("<p><a name=\"named\">By name</a></p>") + filler)
                           .toUtf8());
    HelpBrowser browser;
    browser.resize(343, 460);
    ASSERT_GE(show(browser, "page.html"), 0);
    int lastScrolled = 0;
    for (const char* anchor : {"#withid", "#named"}) {
        emit browser.anchorClicked(at("page.html").resolved(QUrl(QLatin1String(anchor))));
        const int scrolled = browser.verticalScrollBar()->value();
        EXPECT_GT(scrolled, lastScrolled) << anchor;
        lastScrolled = scrolled;
    }
}

// The page's own style rules give it its look: those of the stand-in's
// help page among them.
TEST_F(PageLayoutTest, APagesOwnStyleRulesAreApplied) {
    QFile help(QStringLiteral(QUORVANE_STANDIN_SITE "/content/quorvane/sidebar.php"));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    serve("page.html", help.readAll());
    HelpBrowser browser;
    browser.resize(343, 460);
    ASSERT_GE(show(browser, "page.html"), 0);
    const QTextCursor text = browser.document()->find(QStringLiteral("Book a one-hour slot"));
    ASSERT_FALSE(text.isNull()) << browser.toPlainText().left(200);
    EXPECT_EQ(text.charFormat().foreground().color(), QColor(0x22, 0x22, 0x22));
}

// The text does not wait for the pictures: the page is shown while one is
// still held, that picture in the box its page gives it. Once it arrives,
// the page is weighed again with its size, and it takes its own
// proportions within the side the page gives.
TEST_F(PageLayoutTest, ThePageIsShownBeforeItsPicturesAndTheirBoxesFollowThem) {
    serve("first.png", testing_support::solidPng(QSize(40, 300)));
    serve("held.png", testing_support::solidPng(QSize(40, 300)));
    serve("page.html",
          "<p>pictures</p><img src=\"first.png\"><br><img src=\"held.png\" width=\"20\"><p>end</p>");
    HelpBrowser browser;
    browser.resize(343, 460);
    browser.show();
    browser.LoadURL(at("page.html"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return browser.pagesShown() == 1; }, kWaitMs));
    EXPECT_GT(browser.resourcesPending(), 0);
    EXPECT_EQ(testing_support::pictureBoxOf(*browser.document(), "held.png"), QSize(20, 20));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            return browser.resourcesPending() == 1 &&
                   testing_support::pictureBoxOf(*browser.document(), "first.png") == QSize(40, 300);
        },
        kWaitMs));
    letHeldFilesGo();
    ASSERT_TRUE(testing_support::waitUntil([&] { return browser.resourcesPending() == 0; }, kWaitMs));
    EXPECT_EQ(testing_support::pictureBoxOf(*browser.document(), "held.png"), QSize(20, 150));
    EXPECT_EQ(testing_support::pictureBoxOf(*browser.document(), "first.png"), QSize(40, 300));
    EXPECT_GE(browser.document()->documentLayout()->documentSize().height(), 300 + 150);
}

// A page that cannot be weighed again once its pictures arrive stays on
// show as it was, its pictures in the boxes they had, and the log says so,
// not that the page is not shown.
TEST_F(PageLayoutTest, APageThatCannotBeWeighedAgainStaysAsItWas) {
    serve("held.png", testing_support::solidPng(QSize(40, 300)));
    serve("page.html", "<p>pictures</p><img src=\"held.png\" width=\"20\"><p>end</p>");
    HelpBrowser browser;
    browser.resize(343, 460);
    browser.LoadURL(at("page.html"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return browser.pagesShown() == 1; }, kWaitMs));
    const QString reader = ui::pageReaderProgram();
    const auto restore = qScopeGuard([reader] { ui::setPageReaderProgram(reader); });
    ui::setPageReaderProgram(QStringLiteral("/nonexistent/quorvane-page-reader"));
    letHeldFilesGo();
    ASSERT_TRUE(testing_support::waitUntil([&] { return browser.resourcesPending() == 0; }, kWaitMs));
    EXPECT_EQ(browser.toPlainText().simplified(), QStringLiteral("pictures \ufffc end"));
    EXPECT_EQ(testing_support::pictureBoxOf(*browser.document(), "held.png"), QSize(20, 20));
    EXPECT_EQ(logLines_.filter(QStringLiteral("Page not weighed again, kept as it was: ")).size(), 1)
        << logLines_.join('|');
    EXPECT_TRUE(logLines_.filter(QStringLiteral("Page not shown")).isEmpty()) << logLines_.join('|');
}

// A page whose pictures, once arrived, make it longer than a page may be is
// cut when it is weighed again, and the log says what it was cut to (each
// time it is cut otherwise: pictures that arrive apart are weighed apart).
TEST_F(PageLayoutTest, APageWeighedAgainAndCutSaysSo) {
    serve("tall.png", testing_support::solidPng(QSize(1, 4096)));
    QString page = QStringLiteral("<p>tall pictures</p>");
    for (int i = 0; i < 1100; ++i) page += QStringLiteral("<img src=\"tall.png?%1\"><br>").arg(i);
    serve("page.html", page.toUtf8());
    HelpBrowser browser;
    browser.resize(343, 460);
    ASSERT_GE(show(browser, "page.html"), 0);
    QStringList cuts = logLines_.filter(QStringLiteral("Page cut to keep it quick to lay out: "));
    ASSERT_FALSE(cuts.isEmpty()) << logLines_.join('|');
    EXPECT_TRUE(cuts.last().contains(QStringLiteral("px a page may be: cut to "))) << cuts.last();
    EXPECT_EQ(cuts.removeDuplicates(), 0) << logLines_.join('|');
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("[cut, "))) << browser.toPlainText().right(100);
}

// A thousand small pictures of no given size cost the main thread little
// more than the same page whose pictures are sized: their arrivals are
// drawn together and the page is weighed again a few times, not once a
// picture.
TEST_F(PageLayoutTest, AThousandPicturesCostTheMainThreadLittle) {
    serve("tiny.png", testing_support::solidPng(QSize(2, 2)));
    QString unsized = QStringLiteral("<p>pictures</p>");
    QString sized = unsized;
    for (int i = 0; i < 1000; ++i) {
        unsized += QStringLiteral("<img src=\"tiny.png?%1\">").arg(i);
        sized += QStringLiteral("<img src=\"tiny.png?%1\" width=\"2\" height=\"2\">").arg(i);
    }
    serve("unsized.html", unsized.toUtf8());
    serve("sized.html", sized.toUtf8());
    // The sized page shown just before and just after the other, as a busy
    // machine slows both alike.
    const auto sizedNs = [&] {
        HelpBrowser sizedBrowser;
        sizedBrowser.resize(343, 460);
        const qint64 sizedMs = show(sizedBrowser, "sized.html");
        EXPECT_GE(sizedMs, 0);
        return sizedMs * 1000000;
    };
    HelpBrowser unsizedBrowser;
    unsizedBrowser.resize(343, 460);
    const testing_support::Beside<qint64> unsizedShown =
        testing_support::measuredBeside(sizedNs, [&] { return show(unsizedBrowser, "unsized.html"); });
    const qint64 unsizedMs = unsizedShown.figure;
    const qint64 sizedMs = unsizedShown.measureNs / 1000000;
    ASSERT_GE(unsizedMs, 0);
    EXPECT_EQ(testing_support::pictureBoxOf(*unsizedBrowser.document(), "tiny.png?999"), QSize(2, 2));
    // Weighed again four or five times: 1.5-2.9 s against 1.4-1.9 s here
    // (ASan); drawn and weighed once an arrival, many times that.
    EXPECT_LT(unsizedMs, 2 * sizedMs + 500) << unsizedMs << " ms against " << sizedMs << " ms";
}

// A page written right to left, on a coloured page, is shown so.
TEST_F(PageLayoutTest, APageKeepsItsDirectionAndColour) {
    serve("page.html",
          "<html dir=\"rtl\" lang=\"he\"><body bgcolor=\"#ffeedd\"><p>\u05e9\u05dc\u05d5\u05dd "
          "Quorvane</p></body></html>");
    HelpBrowser browser;
    browser.resize(343, 460);
    ASSERT_GE(show(browser, "page.html"), 0);
    EXPECT_EQ(browser.document()->firstBlock().blockFormat().layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(browser.document()->rootFrame()->frameFormat().background().color(), QColor(0xff, 0xee, 0xdd));
}

}  // namespace

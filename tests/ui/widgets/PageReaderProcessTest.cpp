// Pages are read in a page reader process: whatever a page holds, a page
// that is no longer wanted stops costing anything at once, the program's
// end never waits for one, and a viewer holds at most one reading at a time.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QTest>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "ChildProcesses.h"
#include "CostlyPages.h"
#include "EventWait.h"
#include "PageAllowance.h"
#include "TestHttpServer.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "platform/AppLog.h"
#include "platform/BackgroundWork.h"
#include "platform/ChildProcess.h"
#include "ui/widgets/HelpBrowser.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/PageReaderClient.h"
#include "ui/widgets/PageReading.h"

namespace {

using testing_support::childProcessesNamed;
using ui::HelpBrowser;

const QString kReader = QStringLiteral("quorvane-page-reader");
// What a reading may still cost once it is no longer wanted.
constexpr qint64 kMostCpuAfterLettingGoMs = 200;

// Processor time of this process's children that have ended, in ms.
qint64 endedChildrenCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// A page whose reading keeps the reader busy for seconds: every rule is
// tried on every element.
QString busyPage() { return testing_support::costlyPages().at(12).html; }

class PageReaderProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        http_.server().Get(R"(/files/(.*))",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               const std::lock_guard lock(mutex_);
                               const auto file = files_.find(request.matches[1]);
                               if (file == files_.end()) {
                                   response.status = 404;
                                   return;
                               }
                               response.set_content(file->second, "text/html");
                           });
        http_.start();
        platform::AppLog::setWriter([this](const QString&, const QString& line, bool) { logLines_ << line; });
        serve("busy.html", busyPage());
        // Every table in the last one's cell: the reader parses it for its
        // second, then lays out its tables at length.
        serve("tables.html", testing_support::costlyPages().at(17).html);
        serve("small.html", QStringLiteral("<p>A small page</p>"));
    }
    void TearDown() override { platform::AppLog::setWriter({}); }

    void serve(const std::string& name, const QString& html) { serve(name, html.toUtf8()); }
    void serve(const std::string& name, const QByteArray& bytes) {
        std::lock_guard lock(mutex_);
        files_[name] = bytes.toStdString();
    }
    QUrl at(const std::string& name) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/files/%2")
                        .arg(http_.port())
                        .arg(QString::fromStdString(name)));
    }

    // Waits until a page reader of this process has worked `cpuMs` of its
    // own time; gives it.
    static std::optional<testing_support::ChildProcessInfo> busyReader(qint64 cpuMs) {
        std::optional<testing_support::ChildProcessInfo> found;
        const bool busy = static_cast<bool>(testing_support::waitUntil(
            [&] {
                for (const auto& reader : childProcessesNamed(kReader))
                    if (reader.cpuMs >= cpuMs) found = reader;
                return found.has_value();
            },
            testing_support::kProcessWaitMs));
        return busy ? found : std::nullopt;
    }

    // Watches the reader until it is gone; gives the most processor time it
    // was seen to have, or -1 when it outlived the wait.
    static qint64 lastCpuMsOf(qint64 pid) {
        qint64 last = 0;
        const bool gone = static_cast<bool>(testing_support::waitUntil(
            [&] {
                for (const auto& reader : childProcessesNamed(kReader))
                    if (reader.pid == pid) {
                        last = std::max(last, reader.cpuMs);
                        return false;
                    }
                return true;
            },
            testing_support::kProcessWaitMs));
        return gone ? last : -1;
    }

    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    QStringList logLines_;
    // After what its handler uses: it stops, and its handlers end, first.
    TestHttpServer http_;
};

// Closing the viewer, or showing another page in it, stops the reading of
// the last page at once, however busy its reader is, whatever with.
TEST_F(PageReaderProcessTest, AReadingLetGoOfStopsAtOnce) {
    const struct {
        const char* how;
        std::function<void(std::unique_ptr<HelpBrowser>&)> letGo;
    } cases[] = {
        {"the viewer closed", [](std::unique_ptr<HelpBrowser>& browser) { browser.reset(); }},
        {"another page shown",
         [this](std::unique_ptr<HelpBrowser>& browser) { browser->LoadURL(at("small.html")); }},
    };
    for (const std::string page : {"busy.html", "tables.html"})
        for (const auto& c : cases) {
            auto browser = std::make_unique<HelpBrowser>();
            browser->resize(343, 460);
            browser->LoadURL(at(page));
            const auto reader = busyReader(300);
            ASSERT_TRUE(reader) << page << ", " << c.how;
            c.letGo(browser);
            const qint64 lastCpuMs = lastCpuMsOf(reader->pid);
            ASSERT_GE(lastCpuMs, 0) << page << ", " << c.how << ": the reader outlived the wait";
            EXPECT_LE(lastCpuMs - reader->cpuMs, kMostCpuAfterLettingGoMs) << page << ", " << c.how;
            if (browser) {
                ASSERT_TRUE(testing_support::waitFor(
                    "the other page",
                    [&] { return browser->toPlainText() == QStringLiteral("A small page"); },
                    testing_support::kProcessWaitMs, {}));
            }
        }
}

// The program's end stops whatever page is being read, without waiting for
// its reading to finish.
TEST_F(PageReaderProcessTest, TheEndDoesNotWaitForAPageBeingRead) {
    auto owner = std::make_unique<platform::BackgroundWork>();
    HelpBrowser browser;
    browser.resize(343, 460);
    browser.LoadURL(at("busy.html"));
    const auto reader = busyReader(300);
    ASSERT_TRUE(reader);
    const qint64 endedBeforeMs = endedChildrenCpuMs();
    owner.reset();
    // Killed and reaped by then, so what it used in all is counted.
    EXPECT_TRUE(childProcessesNamed(kReader).empty());
    EXPECT_LE(endedChildrenCpuMs() - endedBeforeMs - reader->cpuMs, kMostCpuAfterLettingGoMs);
}

// Pages asked for one after another while each is read: the viewer keeps
// one reading, and the one it let go of ends before the next is let go of.
TEST_F(PageReaderProcessTest, AViewerHoldsOneReadingAtATime) {
    HelpBrowser browser;
    browser.resize(343, 460);
    std::size_t mostReaders = 0;
    std::size_t mostThreads = 0;
    const auto count = [&] {
        mostReaders = std::max(mostReaders, childProcessesNamed(kReader).size());
        mostThreads =
            std::max(mostThreads, testing_support::threadCpuMsNamed(QStringLiteral("page reader")).size());
    };
    std::set<qint64> seen;
    for (int page = 0; page < 5; ++page) {
        browser.LoadURL(at("busy.html?" + std::to_string(page)));
        // This page's own reader, at work.
        ASSERT_TRUE(testing_support::waitFor("the reader of page " + std::to_string(page),
                                             [&] {
                                                 count();
                                                 for (const auto& reader : childProcessesNamed(kReader))
                                                     if (!seen.count(reader.pid) && reader.cpuMs >= 100)
                                                         return seen.insert(reader.pid).second;
                                                 return false;
                                             },
                                             testing_support::kProcessWaitMs, {}));
    }
    browser.LoadURL(at("small.html"));
    ASSERT_TRUE(testing_support::waitFor("the last page",
                                         [&] {
                                             count();
                                             return browser.toPlainText() == QStringLiteral("A small page");
                                         },
                                         testing_support::kProcessWaitMs, {}));
    // The reading on show, and at most one let go of, ending.
    EXPECT_LE(mostReaders, 2u);
    EXPECT_LE(mostThreads, 2u);
}

// The most trials a reading made of `html` at `base`, read here as a reader
// reads it.
int trialsOf(const QString& html, const QUrl& base) {
    ui::PageRequest request;
    request.html = html;
    request.base = base;
    request.site = base.resolved(QUrl(QStringLiteral("/")));
    request.view = ui::TrialView{QSize(343, 460), QApplication::style()->name(), QFont(), 200};
    int trials = 0;
    ui::ReadingProgress progress;
    progress.trialStarts = [&](int trial, int, qsizetype) { trials = std::max(trials, trial); };
    const platform::BackgroundWork::CancelFlag running{false};
    (void)ui::readPage(ui::ReadingStart{request, std::nullopt, 0, {}}, progress, running);
    return trials;
}

// A page many times longer than it may be is cut to its share from what its
// first trial laid out, not halved over many trials: 9,000 paragraphs whose
// margins come from an imported sheet are laid out once whole and once
// cut. The trials are counted, not their processor time, which a busy
// machine stretches for a page's long trial more than for a small page.
TEST_F(PageReaderProcessTest, APageManyTimesOverIsCutInOneGo) {
    serve("margins.css", QStringLiteral("p { margin-bottom: 10000px }"));
    const QString many = QStringLiteral("<style>@import 'margins.css';</style>") +
                         QStringLiteral("<p>slot</p>").repeated(9000) + QStringLiteral("<p>end</p>");
    serve("many.html", many);
    EXPECT_EQ(trialsOf(many, at("many.html")), 2);

    const auto readersCpuMs = [this](const std::string& page) {
        HelpBrowser browser;
        browser.resize(343, 460);
        const qint64 before = endedChildrenCpuMs();
        browser.LoadURL(at(page));
        const bool shown = testing_support::waitFor(
            "the page", [&] { return browser.pagesShown() == 1 && childProcessesNamed(kReader).empty(); },
            testing_support::kProcessWaitMs, [&] { return logLines_.join('|').toStdString(); });
        return shown ? endedChildrenCpuMs() - before : -1;
    };
    const qint64 smallMs = readersCpuMs("small.html");
    const qint64 manyMs = readersCpuMs("many.html");
    ASSERT_GT(smallMs, 0);
    ASSERT_GT(manyMs, 0);
    RecordProperty("readers_ms", int(manyMs));
    RecordProperty("small_page_readers_ms", int(smallMs));
    EXPECT_EQ(logLines_.filter(QStringLiteral("Page cut to keep it quick to lay out: ")).size(), 1)
        << logLines_.join('|');
}

// Whether the process is blocked reading its standard input.
bool readingItsInput(qint64 pid) {
    QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
    // read(2) is call 0; its first argument the descriptor.
    return call.open(QIODevice::ReadOnly) && call.readAll().startsWith("0 0x0 ");
}

// A reader whose program ends, however abruptly, ends with it rather than
// run on under the system's first process: the program's end cannot reach
// it. So does the tests' stand-in for it, which may work for ever.
TEST(PageReaderTieTest, TheReaderEndsWithTheProgramThatStartedIt) {
    for (const QString& readerProgram :
         {ui::pageReaderProgram(), QStringLiteral(QUORVANE_FAKE_PAGE_READER)}) {
        SCOPED_TRACE(readerProgram.toStdString());
        // The program's stand-in starts the reader as the program does,
        // with its own pid, and says the reader's. The reader's input is
        // the stand-in's, whose other end this test holds open, so that it
        // waits for its start for as long as the test lets it.
        platform::ChildProcess program;
        ASSERT_TRUE(
            program.start(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"),
                           QStringLiteral(R"(exec 3<&0; "$0" $$ 0<&3 3<&- & echo $!; wait)"), readerProgram}))
            << program.error().toStdString();
        QByteArray said;
        ASSERT_TRUE(testing_support::waitFor(
            "the reader's pid", [&] { return program.readSome(said, 10) && said.endsWith('\n'); },
            testing_support::kProcessWaitMs, [&] { return said.toStdString(); }));
        const qint64 readerPid = said.trimmed().toLongLong();
        std::optional<testing_support::ProcessEntry> reader;
        // Waiting for its start: past tying itself to the program.
        ASSERT_TRUE(testing_support::waitFor(
            "the reader waiting for its start",
            [&] {
                reader = testing_support::processEntry(readerPid);
                return reader && reader->name == QFileInfo(readerProgram).fileName().left(15) &&
                       readingItsInput(readerPid);
            },
            testing_support::kProcessWaitMs, [&] { return testing_support::processState(readerPid); }));
        // This test's own: the child of the stand-in this process started.
        ASSERT_EQ(reader->parentPid, program.pid());
        ASSERT_EQ(testing_support::processEntry(program.pid())->parentPid, ::getpid());

        ASSERT_EQ(::kill(program.pid(), SIGKILL), 0);
        EXPECT_TRUE(testing_support::waitFor(
            "the reader gone", [&] { return !testing_support::stillRuns(readerPid, *reader); },
            testing_support::kProcessWaitMs, [&] { return testing_support::processState(readerPid); }));
        // A reader left running ends here: its input closes with the
        // stand-in's.
    }
}

// Pages whose lengths pass what the lay-out can add up are shown within
// what it can, at the widths a viewer takes, their pictures in, at little
// cost to the main thread.
class OverflowingPageTest : public PageReaderProcessTest,
                            public ::testing::WithParamInterface<testing_support::NamedPage> {
protected:
    const testing_support::OwnBuildPageReader ownBuildReader_;
};

TEST_P(OverflowingPageTest, IsShownWithinWhatTheLayoutCanAddUp) {
    serve("page.html", GetParam().html);
    for (const auto& [name, bytes] : GetParam().files) serve(name.toStdString(), bytes);
    std::unique_ptr<HelpBrowser> shownIn;
    const testing_support::MainThreadCost cost = ownBuildReader_.weigh([&]() -> qint64 {
        shownIn.reset();
        shownIn = std::make_unique<HelpBrowser>();
        HelpBrowser& browser = *shownIn;
        browser.resize(343, 460);
        browser.show();
        const qint64 started = testing_support::threadWorkNs();
        browser.LoadURL(at("page.html"));
        const ::testing::AssertionResult shown = testing_support::waitFor(
            "the page and its pictures",
            [&] { return browser.pagesShown() == 1 && browser.resourcesPending() == 0; },
            testing_support::kProcessWaitMs, [&] { return logLines_.join('|').toStdString(); });
        browser.viewport()->repaint();
        EXPECT_TRUE(shown);
        return shown ? (testing_support::threadWorkNs() - started) / 1000000 : -1;
    });
    HelpBrowser& browser = *shownIn;
    ASSERT_GE(cost.pageMs, 0);
    EXPECT_LT(cost.pageMs, cost.mostMs);
    for (const int width : {343, 120, 631}) {
        browser.resize(width, 460);
        const QSizeF size = browser.document()->documentLayout()->documentSize();
        EXPECT_LT(size.height(), ui::LayoutTrial::kLongestSide) << width;
        EXPECT_LT(size.width(), ui::LayoutTrial::kLongestSide) << width;
    }
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("session timer")) ||
                browser.toPlainText().contains(QStringLiteral("[cut, ")))
        << browser.toPlainText().left(200);
}

INSTANTIATE_TEST_SUITE_P(Pages, OverflowingPageTest, ::testing::ValuesIn(testing_support::overflowingPages()),
                         [](const auto& info) { return "Page" + std::to_string(info.index); });

}  // namespace

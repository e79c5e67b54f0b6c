// The program's side of the page reader: what it does with a reader that
// works for ever on a trial, ends without a page, or says what no reader
// says (a stand-in reader plays each).
#include <gtest/gtest.h>

#include "ScopedVariable.h"
#include "kits/QStringPrinter.h"
#include "ui/widgets/PageReaderClient.h"

namespace {

using ui::PageRequest;
using ui::ReadPage;

// Reads a page with the stand-in reader doing `mode`.
class PageReaderClientTest : public ::testing::Test {
protected:
    void SetUp() override { ui::setPageReaderProgram(QStringLiteral(QUORVANE_FAKE_PAGE_READER)); }
    // A test that shortens a limit leaves it as it found it.
    void TearDown() override {
        ui::setPageReaderProgram(program_);
        ui::setLongestReaderSilence(silence_);
        ui::setLongestReading(reading_);
    }

    static ReadPage read(const QByteArray& mode) {
        const testing_support::ScopedVariable behaviour("FAKE_PAGE_READER", mode);
        const platform::BackgroundWork::CancelFlag running{false};
        PageRequest request;
        request.html = QStringLiteral("<p>page</p>");
        request.base = QUrl(QStringLiteral("http://127.0.0.1:1/page.html"));
        return ui::readInReader(request, running);
    }

    const QString program_ = ui::pageReaderProgram();
    const std::chrono::milliseconds silence_ = ui::longestReaderSilence();
    const std::chrono::milliseconds reading_ = ui::longestReading();
};

// What the program tells of its page reader: one silent for 15 s is given
// up on, and no reading takes more than five minutes.
TEST_F(PageReaderClientTest, ReadersAreWaitedForAsLongAsThePageReaderIsDocumentedToBe) {
    EXPECT_EQ(ui::longestReaderSilence(), std::chrono::seconds(15));
    EXPECT_EQ(ui::longestReading(), std::chrono::minutes(5));
}

// A trial that never ends is stopped at four budgets of the reader's time,
// and the page read again by a new reader, cut as a page four times over
// is: to a fifth.
TEST_F(PageReaderClientTest, ATrialThatNeverEndsIsStoppedAndThePageCutToItsShare) {
    const ReadPage page = read("spin-above 2000");
    EXPECT_EQ(page.document, QStringLiteral("<p>2000 elements after 1 trials</p>"));
    EXPECT_EQ(page.notes,
              QStringList{QStringLiteral(
                  "laid out in more than 200 ms, over the 50 ms a page may take: cut to at most 2000 "
                  "elements")});
}

TEST_F(PageReaderClientTest, APageWhoseTrialsNeverEndIsNotShown) {
    const ReadPage page = read("spin-above 0");
    EXPECT_TRUE(page.document.contains(
        QStringLiteral("<p>This page cannot be shown: laid out in more than 200 ms, over the 50 ms")))
        << page.document;
    ASSERT_EQ(page.logLines.size(), 1);
    EXPECT_TRUE(
        page.logLines.first().startsWith(QStringLiteral("Page not shown: laid out in more than 200 ms")))
        << page.logLines.first();
}

TEST_F(PageReaderClientTest, AReaderThatFailsLeavesThePageNotShownAndSaysWhy) {
    const QString cannotHave = QStringLiteral("the page reader sent what it cannot have");
    const QString anotherVersion =
        QStringLiteral("the page reader beside the program is of another version (") +
        QStringLiteral(QUORVANE_FAKE_PAGE_READER) + QStringLiteral(")");
    const struct {
        QByteArray mode;
        QString why;
    } cases[] = {
        {"crash", QStringLiteral("the page reader ended with signal 6")},
        {"nonsense", cannotHave},
        {"budget 4000000000000000000", cannotHave},
        {"budget 0", cannotHave},
        {"page budget 0", cannotHave},
        {"page budget 100000000001", cannotHave},
        {"trial 99", cannotHave},
        {"too long", cannotHave},
        {"other build", anotherVersion},
        {"previous release", anotherVersion},
    };
    for (const auto& c : cases) {
        const ReadPage page = read(c.mode);
        EXPECT_EQ(page.logLines, QStringList{"Page not shown: " + c.why + " (http://127.0.0.1:1/page.html)"})
            << c.mode.constData();
        // The member is told the same, in the viewer.
        EXPECT_EQ(page.document, "<html><body><p>This page cannot be shown: " + c.why.toHtmlEscaped() +
                                     ".</p></body></html>")
            << c.mode.constData();
    }
    ui::setPageReaderProgram(QStringLiteral("/nonexistent/quorvane-page-reader"));
    const ReadPage page = read("");
    ASSERT_EQ(page.logLines.size(), 1);
    EXPECT_TRUE(
        page.logLines.first().startsWith(QStringLiteral("Page not shown: the page reader could not start: ")))
        << page.logLines.first();
}

// A reader that falls silent, whole frame or not, is given up on once it
// has neither written nor worked for the longest silence allowed. The
// whole reading's limit is shortened too, far past the silence, so a
// reader not given up on for its silence ends on that, and soon.
TEST_F(PageReaderClientTest, AReaderThatFallsSilentIsGivenUpOn) {
    ui::setLongestReaderSilence(std::chrono::milliseconds(1000));
    ui::setLongestReading(std::chrono::seconds(20));
    for (const char* mode : {"silent", "half a frame"}) {
        const ReadPage page = read(mode);
        EXPECT_EQ(page.logLines,
                  QStringList{QStringLiteral("Page not shown: the page reader did nothing for 1 s "
                                             "(http://127.0.0.1:1/page.html)")})
            << mode;
    }
}

// A reader that works on and on, neither silent nor past its processor
// time yet, is stopped once the whole reading has taken its longest.
TEST_F(PageReaderClientTest, AReadingPastItsLongestEndsWithThePageNotShown) {
    ui::setLongestReading(std::chrono::seconds(1));
    const ReadPage page = read("busy");
    EXPECT_EQ(page.logLines, QStringList{QStringLiteral("Page not shown: reading it took more than 1 s "
                                                        "(http://127.0.0.1:1/page.html)")});
}

}  // namespace

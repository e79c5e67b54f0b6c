// The update window stays answering while its notes are pages that would
// cost the rich-text reader a long time to lay out.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>
#include <memory>

#include "CostlyPages.h"
#include "LongestStall.h"
#include "NotesShown.h"
#include "PageAllowance.h"
#include "TestHttpServer.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "updater/UpdateInformation.h"
#include "updater/ui/TarnNotesView.h"
#include "updater/ui/TarnUpdateWindow.h"

namespace {

using Tarn::TarnNotesView;

constexpr int kWaitMs = testing_support::kProcessWaitMs;

void closeUpdateWindow() {
    if (TarnUpdateWindow* window = TarnUpdateWindow::openInstance()) {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Closes the update window a test opened.
class ClosesUpdateWindow : public ::testing::Test {
protected:
    void TearDown() override { closeUpdateWindow(); }
};

// Tests that hold the main thread to what the reader weighed.
class NotesLayoutTimeTest : public ClosesUpdateWindow {
protected:
    const testing_support::OwnBuildPageReader ownBuildReader_;
};

TEST_F(NotesLayoutTimeTest, DeeplyNestedTablesLeaveTheInstallButtonAnswering) {
    auto entry = std::make_shared<Tarn::UpdateInformation>();
    entry->AppName = QStringLiteral("Quorvane");
    entry->Version = QStringLiteral("1.1");
    entry->SetReleaseNotes(testing_support::nestedTables(24));
    TarnNotesView* notes = nullptr;
    const testing_support::MainThreadCost stall = ownBuildReader_.weigh([&]() -> qint64 {
        // Each round in a window of its own.
        closeUpdateWindow();
        TarnUpdateWindow* window = TarnUpdateWindow::instance();
        notes = window->findChild<TarnNotesView*>(QStringLiteral("hvNotes"));
        auto* install = window->findChild<QPushButton*>(QStringLiteral("btnOK"));
        if (notes == nullptr || install == nullptr) {
            ADD_FAILURE() << "the window has no notes or no Install button";
            return -1;
        }
        QSignalSpy clicks(install, &QPushButton::clicked);
        QTimer::singleShot(0, window, [&, window] {
            window->ChooseUpdate(nullptr, {entry});
            notes->viewport()->repaint();
            // The member clicks Install while the notes are being laid out.
            QMetaObject::invokeMethod(install, &QPushButton::click, Qt::QueuedConnection);
        });
        return testing_support::longestStall(
            [&] {
                if (clicks.isEmpty()) return false;
                (void)notes->document()->documentLayout()->documentSize();
                return true;
            },
            kWaitMs);
    });
    ASSERT_GE(stall.pageMs, 0) << "the click on Install was never handled";
    // The window answers once the notes are laid out: the uncut notes
    // would hold it up for ten seconds to a minute.
    EXPECT_LT(stall.pageMs, stall.mostMs);
    ASSERT_TRUE(testing_support::waitForNotes(*notes, kWaitMs));
    EXPECT_TRUE(notes->toPlainText().contains(QStringLiteral("level 23")));
}

TEST_F(NotesLayoutTimeTest, AMegabyteStyleSheetLinkedFromTheNotesLeavesThemAnswering) {
    // Before the server whose handler reads it: the server stops first.
    const std::string sheet = testing_support::classRules(1000000).toStdString();
    TestHttpServer http;
    http.server().Get("/notes/big.css", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(sheet, "text/css");
    });
    http.start();
    std::unique_ptr<TarnNotesView> shownIn;
    const testing_support::MainThreadCost stall = ownBuildReader_.weigh([&] {
        shownIn.reset();
        shownIn = std::make_unique<TarnNotesView>();
        TarnNotesView& notes = *shownIn;
        notes.resize(631, 445);
        notes.show();
        QSignalSpy sheetsIn(&notes, &TarnNotesView::notesShown);
        return testing_support::longestStall(
            [&, started = false]() mutable {
                if (!started) {
                    started = true;
                    notes.showNotes(QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" "
                                                   "href=\"big.css\"></head><body>") +
                                        testing_support::shortElements(5000),
                                    QDir::temp().filePath(QStringLiteral("notes-base.html")),
                                    QUrl(QStringLiteral("http://127.0.0.1:%1/notes/").arg(http.port())));
                }
                if (sheetsIn.isEmpty()) return false;
                (void)notes.document()->documentLayout()->documentSize();
                return true;
            },
            kWaitMs);
    });
    ASSERT_GE(stall.pageMs, 0);
    // The window answers once the notes are laid out: the uncut notes
    // would hold it up for ten seconds to a minute.
    EXPECT_LT(stall.pageMs, stall.mostMs);
    EXPECT_TRUE(shownIn->toPlainText().endsWith(QStringLiteral("end")));
}

// The notes' own text, as the viewer shows it and as it is written.
QString comparableText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText().simplified();
}

// Shows `html` as notes from a site of this computer that has nothing on
// it; gives the main thread's processor time that took, in milliseconds.
qint64 showNotes(TarnNotesView& notes, const QString& html) {
    const qint64 started = testing_support::threadWorkNs();
    notes.showNotes(html, QDir::temp().filePath(QStringLiteral("notes-base.html")),
                    QUrl(QStringLiteral("http://127.0.0.1:9/notes/")));
    // As the page tests wait: a costly page's readers take a sanitizer
    // build tens of seconds of processor time.
    EXPECT_TRUE(testing_support::waitForNotes(notes, testing_support::kProcessWaitMs));
    (void)notes.document()->documentLayout()->documentSize();
    notes.viewport()->repaint();
    return (testing_support::threadWorkNs() - started) / 1000000;
}

class OrdinaryNotesTest : public ClosesUpdateWindow,
                          public ::testing::WithParamInterface<testing_support::NamedPage> {};
class CostlyNotesTest : public NotesLayoutTimeTest,
                        public ::testing::WithParamInterface<testing_support::NamedPage> {};

std::string caseName(const ::testing::TestParamInfo<testing_support::NamedPage>& info) {
    return "Page" + std::to_string(info.index);
}

TEST_P(OrdinaryNotesTest, ComeThroughWholeAsWritten) {
    TarnNotesView notes;
    notes.resize(631, 445);
    notes.show();
    showNotes(notes, GetParam().html);
    // No run of these is long enough to be given a place to break.
    EXPECT_EQ(notes.toPlainText().simplified(), comparableText(GetParam().html)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Notes, OrdinaryNotesTest, ::testing::ValuesIn(testing_support::ordinaryPages()),
                         caseName);

TEST_P(CostlyNotesTest, TakeTheMainThreadLittleTime) {
    const testing_support::MainThreadCost cost = ownBuildReader_.weigh([&] {
        TarnNotesView notes;
        notes.resize(631, 445);
        notes.show();
        return showNotes(notes, GetParam().html);
    });
    EXPECT_LT(cost.pageMs, cost.mostMs) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Notes, CostlyNotesTest, ::testing::ValuesIn(testing_support::costlyPages()),
                         caseName);

}  // namespace

// The update window stays answering while its notes are pages that would
// cost the rich-text reader a long time to lay out.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "CostlyPages.h"
#include "LongestStall.h"
#include "TestHttpServer.h"
#include "updater/UpdateInformation.h"
#include "updater/ui/TarnNotesView.h"
#include "updater/ui/TarnUpdateWindow.h"

namespace {

using Tarn::TarnNotesView;

// A window that answers within this is taken to answer; the uncut notes
// hold it up for ten seconds to a minute.
constexpr qint64 kAnswerMs = 5000;
constexpr int kWaitMs = 90000;

class NotesLayoutTimeTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (TarnUpdateWindow* window = TarnUpdateWindow::openInstance()) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(NotesLayoutTimeTest, DeeplyNestedTablesLeaveTheInstallButtonAnswering) {
    auto entry = std::make_shared<Tarn::UpdateInformation>();
    entry->AppName = QStringLiteral("Quorvane");
    entry->Version = QStringLiteral("1.1");
    entry->SetReleaseNotes(testing_support::nestedTables(24));
    TarnUpdateWindow* window = TarnUpdateWindow::instance();
    auto* notes = window->findChild<TarnNotesView*>(QStringLiteral("hvNotes"));
    auto* install = window->findChild<QPushButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(install, nullptr);
    QSignalSpy clicks(install, &QPushButton::clicked);
    QTimer::singleShot(0, window, [&] {
        window->ChooseUpdate(nullptr, {entry});
        notes->viewport()->repaint();
        // The member clicks Install while the notes are being laid out.
        QMetaObject::invokeMethod(install, &QPushButton::click, Qt::QueuedConnection);
    });
    const qint64 stall = testing_support::longestStall(
        [&] {
            if (clicks.isEmpty()) return false;
            (void)notes->document()->documentLayout()->documentSize();
            return true;
        },
        kWaitMs);
    ASSERT_GE(stall, 0) << "the click on Install was never handled";
    EXPECT_LT(stall, kAnswerMs);
    RecordProperty("longest_stall_ms", static_cast<int>(stall));
    EXPECT_TRUE(notes->toPlainText().contains(QStringLiteral("level 23")));
}

TEST_F(NotesLayoutTimeTest, AMegabyteStyleSheetLinkedFromTheNotesLeavesThemAnswering) {
    TestHttpServer http;
    const std::string sheet = testing_support::classRules(1000000).toStdString();
    http.server().Get("/notes/big.css", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(sheet, "text/css");
    });
    http.start();
    TarnNotesView notes;
    notes.resize(631, 445);
    notes.show();
    QSignalSpy sheetsIn(&notes, &TarnNotesView::resourcesShown);
    const qint64 stall = testing_support::longestStall(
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
    ASSERT_GE(stall, 0);
    EXPECT_LT(stall, kAnswerMs);
    RecordProperty("longest_stall_ms", static_cast<int>(stall));
    EXPECT_TRUE(notes.toPlainText().endsWith(QStringLiteral("end")));
}

}  // namespace

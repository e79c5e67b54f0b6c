// The release-notes viewer: what the notes may load, how long notes are
// cut, and where their links go.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "CostlyPages.h"
#include "EventWait.h"
#include "HeldWork.h"
#include "NotesShown.h"
#include "PageAllowance.h"
#include "PictureBytes.h"
#include "StandinProcess.h"
#include "TestHttpServer.h"
#include "WindowWait.h"
#include "core/widgets/EditCommands.h"
#include "kits/QStringPrinter.h"
#include "platform/AppLog.h"
#include "ui/widgets/HelpPageFetch.h"
#include "updater/UpdateInformation.h"
#include "updater/ui/TarnNotesView.h"
#include "updater/ui/TarnUpdateWindow.h"

namespace {

using Tarn::TarnNotesView;

constexpr int kWaitMs = 20000;

QSize pictureSize(QTextDocument* document, const QString& name) {
    return document->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().size();
}

TEST(TarnNotesViewTest, NeverReadsALocalFileTheNotesName) {
    // A 300 x 200 picture beside the notes' base file, which is also the
    // working folder, named by file://, by absolute path and relatively.
    QTemporaryDir folder;
    ASSERT_TRUE(QImage(300, 200, QImage::Format_RGB32).save(folder.filePath("local.png")));
    const QString baseFile = folder.filePath("notes-base.html");
    const QString file = QUrl::fromLocalFile(folder.path()).toString();
    const QStringList names{file + "/local.png", folder.path() + "/local.png", QStringLiteral("local.png")};
    QString notes = QStringLiteral("<p>Notes</p>");
    for (const QString& name : names) notes += QStringLiteral("<img src=\"%1\">").arg(name);
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());

    TarnNotesView view;
    view.resize(400, 300);
    view.showNotes(notes, baseFile);
    EXPECT_TRUE(testing_support::waitForNotes(view));
    const QSizeF laidOut = view.document()->documentLayout()->documentSize();
    QDir::setCurrent(before);

    EXPECT_LT(laidOut.height(), 100);  // no 300 x 200 picture in it
    for (const QString& name : names) EXPECT_NE(pictureSize(view.document(), name), QSize(300, 200)) << name;
    EXPECT_EQ(view.resourcesPending(), 0);  // nothing local is fetched either
}

// A site on a loopback port that records what was asked of it.
class NotesSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = http_.server();
        server.Get("/notes/pic.png", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            QImage picture(7, 5, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            picture.save(&buffer, "PNG");
            response.set_content(bytes.toStdString(), "image/png");
        });
        server.Get("/big.png", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // Past the picture's cap, as the sheet is past the page's.
            response.set_content(std::string(17 * 1024 * 1024, 'a'), "image/png");
        });
        server.Get("/big.css", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(std::string(2 * 1024 * 1024, ' '), "text/css");
        });
        server.Get("/notes/red.css", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("p { color: #ff0000; }", "text/css");
        });
        // Recorded as it is asked for, and again once the site stops.
        server.Get("/notes/held.png", [this](const httplib::Request& request, httplib::Response&) {
            record(request);
            heldAsked_ = true;
            testing_support::holdUntil([this] { return http_.stopping(); });
            record(request);
        });
        server.Get(R"(/page/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("<p>Another page</p>", "text/html");
        });
        http_.start();
        platform::AppLog::setWriter(
            [this](const QString&, const QString& message, bool) { logLines_ << message; });
    }
    void TearDown() override { platform::AppLog::setWriter({}); }
    QString at(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(http_.port()).arg(path);
    }
    void record(const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.path);
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Shows notes of this site and waits until they are read, their style
    // sheets with them, and their pictures are in.
    ::testing::AssertionResult showAndSettle(TarnNotesView& view, const QString& notes, const QUrl& site) {
        view.showNotes(notes, QDir::temp().filePath("notes-base.html"), site);
        return testing_support::waitFor(
            "the notes, their pictures and style sheets",
            [&] { return !view.reading() && view.resourcesPending() == 0; }, testing_support::kEventWaitMs,
            [&] { return "requests: " + std::to_string(requests().size()); });
    }

    std::mutex mutex_;
    std::vector<std::string> requests_;
    QStringList logLines_;
    std::atomic<bool> heldAsked_{false};
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer http_;
};

TEST_F(NotesSiteTest, PicturesLoadOnlyFromTheNotesOwnSiteWithinTheCap) {
    const QString notes =
        QStringLiteral(
            "<p>Notes</p><img src=\"pic.png\"><img src=\"%1\">"
            "<img src=\"http://localhost:%2/pic.png\"><img src=\"https://elsewhere.test/x.png\">")
            .arg(at("/big.png"))
            .arg(http_.port());
    TarnNotesView view;
    view.resize(400, 300);
    view.showNotes(notes, QDir::temp().filePath("notes-base.html"), QUrl(at("/notes/")));
    ASSERT_TRUE(testing_support::waitForNotes(view));
    ASSERT_TRUE(testing_support::waitUntil([&] { return view.resourcesPending() == 0; }, kWaitMs));
    // The relative picture counts from the notes' address; the other host
    // name is another site, and a picture past the cap is not shown. Each
    // is asked for once, by the viewer.
    std::vector<std::string> asked = requests();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/big.png", "/notes/pic.png"}));
    EXPECT_EQ(pictureSize(view.document(), at("/notes/pic.png")), QSize(7, 5));
    EXPECT_EQ(pictureSize(view.document(), at("/big.png")), QSize(1, 1));
    EXPECT_GT(view.document()->documentLayout()->documentSize().height(), 5);

    // Notes of the update description itself, without a site: nothing loads.
    view.showNotes(QStringLiteral("<img src=\"%1\"><img src=\"pic.png\">").arg(at("/notes/pic.png")),
                   QDir::temp().filePath("notes-base.html"));
    ASSERT_TRUE(testing_support::waitForNotes(view));
    EXPECT_EQ(view.resourcesPending(), 0);
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    EXPECT_EQ(requests().size(), 2u);
}

// A reply still on its way as the test ends, held until the site stops,
// still has what it records into: the site stops, and its replies end,
// before what they use goes.
TEST_F(NotesSiteTest, AReplyOnItsWayAsTheTestEndsHasWhatItUses) {
    TarnNotesView view;
    view.resize(400, 300);
    view.showNotes(QStringLiteral("<p>Notes</p><img src=\"held.png\">"),
                   QDir::temp().filePath("notes-base.html"), QUrl(at("/notes/")));
    ASSERT_TRUE(testing_support::waitFor("the held picture asked for", [this] { return heldAsked_.load(); },
                                         kWaitMs, {}));
}

TEST_F(NotesSiteTest, TheLogSaysWhichPictureOrStyleSheetWasNotShown) {
    TarnNotesView view;
    ASSERT_TRUE(showAndSettle(
        view,
        QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"/big.css\"></head>"
                       "<body><p>Notes</p><img src=\"/big.png\"></body></html>"),
        QUrl(at("/notes/"))));
    // And once the pictures are in, how many were not shown.
    EXPECT_EQ(logLines_
                  .filter(QStringLiteral("Page pictures not shown: 1 of 1, each said above (") +
                          at("/notes/") + QStringLiteral(")"))
                  .size(),
              1)
        << logLines_.join('|');
    logLines_ = logLines_.filter(QStringLiteral(" not shown: ")).filter(QStringLiteral("larger than"));
    logLines_.sort();
    ASSERT_EQ(logLines_.size(), 2) << logLines_.join('|');
    const struct {
        const char* what;
        const char* path;
    } lines[] = {{"Picture", "/big.png"}, {"Style sheet", "/big.css"}};
    const qint64 caps[] = {ui::HelpPageFetch::kLargestPictureBytes, ui::HelpPageFetch::kLargestPageBytes};
    for (int i = 0; i < 2; ++i) {
        const QString& line = logLines_[i];
        EXPECT_TRUE(line.startsWith(QLatin1String(lines[i].what) + " not shown: ")) << line;
        EXPECT_TRUE(line.contains(QStringLiteral("larger than %1 bytes").arg(caps[i]))) << line;
        EXPECT_TRUE(line.endsWith(" (" + at(lines[i].path) + ")")) << line;
    }
}

// The rich-text reader hides all that follows a <link> outside <head>.
TEST_F(NotesSiteTest, NotesAfterAStyleSheetLinkInTheirBodyAreShownAndStyled) {
    TarnNotesView view;
    ASSERT_TRUE(showAndSettle(
        view,
        QStringLiteral(
            "<p>Before</p><link rel=\"stylesheet\" type=\"text/css\" href=\"red.css\"><p>After the link</p>"),
        QUrl(at("/notes/"))));
    EXPECT_EQ(requests(), std::vector<std::string>{"/notes/red.css"});
    QTextCursor after = view.document()->find(QStringLiteral("After the link"));
    ASSERT_FALSE(after.isNull()) << view.toPlainText();
    EXPECT_EQ(after.charFormat().foreground().color(), QColor(Qt::red));
}

// Notes on a site that only the service settings' own roots vouch for.
TEST(NotesTlsTest, PicturesLoadFromASiteTheServiceRootsTrust) {
    QTemporaryDir site;
    ASSERT_TRUE(QDir(site.path()).mkpath(QStringLiteral("notes")));
    QFile picture(site.filePath(QStringLiteral("notes/pic.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(testing_support::solidPng(QSize(7, 5)));
    picture.close();
    testing_support::StandinProcess::Config config;
    config.siteFolder = site.path();
    testing_support::StandinProcess standin(config);
    ASSERT_TRUE(standin.isRunning()) << standin.errorText();
    testing_support::ScopedStandinEnvironment environment(standin);

    TarnNotesView view;
    int shown = 0;
    QObject::connect(&view, &TarnNotesView::resourcesShown, [&] { ++shown; });
    view.showNotes(QStringLiteral("<p>Notes</p><img src=\"pic.png\">"),
                   QDir::temp().filePath("notes-base.html"),
                   QUrl(standin.baseUrl() + QStringLiteral("/notes/")));
    ASSERT_TRUE(testing_support::waitFor("the notes' picture",
                                         [&] { return shown > 0 && view.resourcesPending() == 0; },
                                         testing_support::kEventWaitMs, {}));
    EXPECT_EQ(pictureSize(view.document(), standin.baseUrl() + QStringLiteral("/notes/pic.png")),
              QSize(7, 5));
}

// The notes as the member sees them once read.
QString shownNotes(const QString& html, const QUrl& site = {}) {
    TarnNotesView view;
    view.resize(631, 445);
    view.showNotes(html, QDir::temp().filePath("notes-base.html"), site);
    if (!testing_support::waitForNotes(view)) return QStringLiteral("(not shown)");
    return view.toPlainText();
}

// Notes are cut only when they cost too much to lay out, never at a count
// of characters: 120,000 characters of ordinary paragraphs come whole.
TEST(TarnNotesViewTest, LongOrdinaryNotesComeWhole) {
    QString longNotes;
    QString expected;
    for (int i = 0; longNotes.size() < 120000; ++i) {
        const QString paragraph = testing_support::prose(60, i) + QStringLiteral(" %1.").arg(i);
        longNotes += QStringLiteral("<p>") + paragraph + QStringLiteral("</p>");
        expected += (expected.isEmpty() ? QString() : QStringLiteral("\n")) + paragraph;
    }
    EXPECT_EQ(shownNotes(longNotes), expected);
    EXPECT_EQ(shownNotes(QStringLiteral("<p>short</p>")), QStringLiteral("short"));
}

TEST(TarnNotesViewTest, LinksAskingForANewWindowAreKnownByTheirTarget) {
    TarnNotesView view;
    view.showNotes(
        QStringLiteral(
            "<a href=\"a.html\">same</a><A HREF='b.html' TARGET='_blank'>new</A>"
            "<a target=other href=c.html?x=1&amp;y=2>named</a><a href=\"d.html\" target=\"_self\">self</a>"
            "<a href=\"e.html\" target=\"_top\">top</a>"),
        QDir::temp().filePath("notes-base.html"), QUrl(QStringLiteral("https://example.test/notes/")));
    ASSERT_TRUE(testing_support::waitForNotes(view));
    EXPECT_EQ(view.newWindowAddresses(), (QSet<QUrl>{QUrl("https://example.test/notes/b.html"),
                                                     QUrl("https://example.test/notes/c.html?x=1&y=2")}));
}

// The window around the viewer, without a check.
class NotesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TarnNotesView::SetBrowserOpener([this](const QUrl& url) { opened_ << url; });
    }
    void TearDown() override {
        if (TarnUpdateWindow* window = TarnUpdateWindow::openInstance()) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        TarnNotesView::SetBrowserOpener(nullptr);
    }
    static std::shared_ptr<Tarn::UpdateInformation> update(const QString& notes) {
        auto entry = std::make_shared<Tarn::UpdateInformation>();
        entry->AppName = QStringLiteral("Quorvane");
        entry->Version = QStringLiteral("1.1");
        entry->SetReleaseNotes(notes);
        return entry;
    }
    QList<QUrl> opened_;
};

// Clicks the link whose text is `text`, as the member would.
void clickLink(TarnNotesView* view, const QString& text) {
    const QTextCursor found = view->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text;
    QTextCursor middle(view->document());
    middle.setPosition(found.selectionStart() + int(text.size() / 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(middle).center());
}

// What the member sees after clicking links of the notes: an ordinary link
// is refused by the window and leaves the notes on show; a link asking for
// a new window goes to the hidden viewer, which opens it in the browser and
// loads nothing itself. No page is ever asked of the site.
TEST_F(NotesWindowTest, ClickedLinksLeaveTheNotesOnShowAndLoadNothing) {
    // Before the server, whose handler counts in it until the server stops.
    std::atomic<int> asked{0};
    TestHttpServer site;
    site.server().Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& response) {
        ++asked;
        response.set_content("<p>Another page</p>", "text/html");
    });
    site.start();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(site.port());
    TarnUpdateWindow* window = TarnUpdateWindow::instance();
    window->ChooseUpdate(nullptr,
                         {update(QStringLiteral("<p>Notes</p><p><a href=\"%1/ordinary\">ordinary link</a></p>"
                                                "<p><a href=\"%1/other\" target=\"_blank\">new window "
                                                "link</a></p>")
                                     .arg(base))});
    window->show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(*window));
    auto* notes = window->findChild<TarnNotesView*>(QStringLiteral("hvNotes"));
    auto* newWindow = window->findChild<TarnNotesView*>(QStringLiteral("hvNewWindow"));
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(newWindow, nullptr);
    ASSERT_TRUE(testing_support::waitForNotes(*notes));
    EXPECT_EQ(newWindow->geometry(), QRect(-345, 119, 300, 200));
    const QString shown = notes->toPlainText();
    ASSERT_TRUE(shown.contains(QStringLiteral("Notes")));

    const struct {
        QString link;
        QList<QUrl> opened;
    } cases[] = {
        {"ordinary link", {}},
        {"new window link", {QUrl(base + "/other")}},
    };
    for (const auto& c : cases) {
        opened_.clear();
        clickLink(notes, c.link);
        QCoreApplication::processEvents();
        EXPECT_EQ(opened_, c.opened) << c.link;
        EXPECT_EQ(notes->toPlainText(), shown) << c.link;
        EXPECT_TRUE(newWindow->isHidden()) << c.link;
        EXPECT_TRUE(newWindow->toPlainText().isEmpty()) << c.link;
    }
    // Whatever could have asked the site has had its chance once the
    // background work has ended.
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    EXPECT_EQ(asked, 0);
}

// Only web addresses go to the browser, whatever a link asks for.
TEST_F(NotesWindowTest, OnlyWebAddressesOfNewWindowLinksReachTheBrowser) {
    TarnUpdateWindow* window = TarnUpdateWindow::instance();
    window->ChooseUpdate(
        nullptr, {update(QStringLiteral("<p>Notes</p><a href=\"file:///etc/hostname\" target=\"_blank\">c</a>"
                                        "<a href=\"javascript:alert(1)\" target=\"_blank\">d</a>"))});
    auto* notes = window->findChild<TarnNotesView*>(QStringLiteral("hvNotes"));
    ASSERT_NE(notes, nullptr);
    emit notes->anchorClicked(QUrl("file:///etc/hostname"));
    emit notes->anchorClicked(QUrl("javascript:alert(1)"));
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(NotesWindowTest, TheMenuBarsEditItemsActOnTheFocusedNotes) {
    TarnUpdateWindow* window = TarnUpdateWindow::instance();
    window->ChooseUpdate(nullptr, {update(QStringLiteral("<p>Notes to copy</p>"))});
    auto* bar = window->findChild<QMenuBar*>(QStringLiteral("menuBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    QMap<QString, QAction*> items;
    for (QAction* menu : bar->actions()) {
        for (QAction* item : menu->menu()->actions()) items.insert(item->objectName(), item);
    }
    for (const char* name : {"EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
        ASSERT_TRUE(items.contains(QLatin1String(name))) << name;
    // The controls keep their places in the content below the bar.
    auto* notes = window->findChild<TarnNotesView*>(QStringLiteral("hvNotes"));
    ASSERT_TRUE(testing_support::waitForNotes(*notes));
    EXPECT_EQ(notes->geometry(), QRect(149, 84, 631, 445));
    EXPECT_GE(notes->mapTo(window, QPoint(0, 0)).y(), 84 + bar->height());

    // The bar's own items reach the viewer that has the focus: Select All
    // and Copy take the notes, Cut and Paste leave a page that cannot be
    // edited as it is.
    window->activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(*window));
    notes->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), notes);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    items.value(QStringLiteral("EditSelectAll"))->trigger();
    items.value(QStringLiteral("EditCopy"))->trigger();
    EXPECT_EQ(notes->textCursor().selectedText(), QStringLiteral("Notes to copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Notes to copy"));
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    items.value(QStringLiteral("EditCut"))->trigger();
    items.value(QStringLiteral("EditPaste"))->trigger();
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Notes to copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
}

TEST_F(NotesWindowTest, TheHiddenViewerTakesOnlyTheCommandsOfAPageThatCannotBeEdited) {
    // hvNewWindow is never shown, so no menu item reaches it through the
    // focus; its command handling is checked directly.
    TarnUpdateWindow* window = TarnUpdateWindow::instance();
    window->ChooseUpdate(nullptr, {update(QStringLiteral("<p>Notes</p>"))});
    auto* view = window->findChild<TarnNotesView*>(QStringLiteral("hvNewWindow"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(core::performEditCommand(QStringLiteral("EditSelectAll"), view));
    EXPECT_TRUE(core::performEditCommand(QStringLiteral("EditCopy"), view));
    EXPECT_FALSE(core::performEditCommand(QStringLiteral("EditCut"), view));
    EXPECT_FALSE(core::performEditCommand(QStringLiteral("EditPaste"), view));
}

TEST_F(NotesWindowTest, AMegabyteOfNotesLeavesTheWindowAnswering) {
    const testing_support::OwnBuildPageReader ownBuildReader;
    QString words;
    while (words.size() < 1000000) words += QStringLiteral("release ");
    for (const QString& notes :
         {QStringLiteral("<p>") + words + QStringLiteral("</p>"), QString(1000000, 'x')}) {
        TarnUpdateWindow* window = nullptr;
        TarnNotesView* notesView = nullptr;
        bool handled = false;
        bool stillReading = false;
        const testing_support::MainThreadCost cost = ownBuildReader.weigh([&]() -> qint64 {
            // Each round in a window of its own.
            if (window != nullptr) {
                window->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            window = TarnUpdateWindow::instance();
            notesView = window->findChild<TarnNotesView*>(QStringLiteral("hvNotes"));
            handled = false;
            const qint64 startNs = testing_support::threadWorkNs();
            // The next event after the notes are in: the window's queue is
            // free again once it runs, the notes' reading still at work
            // meanwhile (the window waited on nothing), its own time short
            // (it laid out nothing of the megabyte itself).
            QTimer::singleShot(0, window, [&] {
                handled = true;
                stillReading = notesView->reading();
            });
            window->ChooseUpdate(nullptr, {update(notes)});
            notesView->viewport()->repaint();  // lays out what is on show
            if (!testing_support::waitUntil([&] { return handled; }, testing_support::kProcessWaitMs))
                return -1;
            return (testing_support::threadWorkNs() - startNs) / 1000000;
        });
        ASSERT_GE(cost.pageMs, 0) << "the next event was never handled";
        EXPECT_TRUE(stillReading);
        EXPECT_LT(cost.pageMs, cost.mostMs);
        // A megabyte's readers take a sanitizer build 15 to 25 s of
        // processor time, more on a busy machine: as the costly pages wait.
        ASSERT_TRUE(testing_support::waitForNotes(*notesView, testing_support::kProcessWaitMs));
        // Whole, or cut with a note saying so: the megabyte of words lays
        // out in about what notes may take, so one reading may keep it whole
        // where another cuts it.
        const QString shown = notesView->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("characters in all]")) || shown.size() >= 1000000)
            << shown.left(100).toStdString() << " ... " << shown.right(200).toStdString();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

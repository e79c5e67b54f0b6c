// The release-notes viewer: what the notes may load, how long notes are
// cut, and where their links go.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "kits/QStringPrinter.h"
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
            response.set_content(std::string(2 * 1024 * 1024, 'a'), "image/png");
        });
        http_.start();
    }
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

    TestHttpServer http_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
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
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.resourcesPending() == 0 && requests().size() == 2; }, kWaitMs));
    // The relative picture counts from the notes' address; the other host
    // name is another site, and a picture past the cap is not shown.
    std::vector<std::string> asked = requests();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/big.png", "/notes/pic.png"}));
    EXPECT_EQ(pictureSize(view.document(), at("/notes/pic.png")), QSize(7, 5));
    EXPECT_EQ(pictureSize(view.document(), at("/big.png")), QSize(1, 1));
    EXPECT_GT(view.document()->documentLayout()->documentSize().height(), 5);

    // Notes of the update description itself, without a site: nothing loads.
    view.showNotes(QStringLiteral("<img src=\"%1\"><img src=\"pic.png\">").arg(at("/notes/pic.png")),
                   QDir::temp().filePath("notes-base.html"));
    EXPECT_EQ(view.resourcesPending(), 0);
    QTest::qWait(200);
    EXPECT_EQ(requests().size(), 2u);
}

TEST(TarnNotesViewTest, LongNotesAreCutWithANote) {
    const QString longNotes =
        QStringLiteral("<p>") + QString(1000000, QLatin1Char('a')) + QStringLiteral("</p>");
    const QString shown = TarnNotesView::shownNotes(longNotes);
    EXPECT_LE(shown.size(), TarnNotesView::kLongestNotes + 100);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("… [cut, 1000007 characters in all]</p>"))) << shown.right(80);
    EXPECT_EQ(TarnNotesView::shownNotes(QStringLiteral("<p>short</p>")), QStringLiteral("<p>short</p>"));
    // Never inside a tag: the cut moves to before it.
    const QString tagAtCut = QString(TarnNotesView::kLongestNotes - 5, QLatin1Char('a')) +
                             QStringLiteral("<img src=\"x.png\">") + QString(100, QLatin1Char('b'));
    EXPECT_TRUE(TarnNotesView::shownNotes(tagAtCut).startsWith(
        QString(TarnNotesView::kLongestNotes - 5, 'a') + "<p>"));
}

TEST(TarnNotesViewTest, LinksAskingForANewWindowAreKnownByTheirTarget) {
    const QUrl base(QStringLiteral("https://example.test/notes/"));
    const QSet<QUrl> links = TarnNotesView::newWindowLinks(
        QStringLiteral(
            "<a href=\"a.html\">same</a><A HREF='b.html' TARGET='_blank'>new</A>"
            "<a target=other href=c.html?x=1&amp;y=2>named</a><a href=\"d.html\" target=\"_self\">self</a>"
            "<a href=\"e.html\" target=\"_top\">top</a>"),
        base);
    EXPECT_EQ(links, (QSet<QUrl>{QUrl("https://example.test/notes/b.html"),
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

TEST_F(NotesWindowTest, AnOrdinaryLinkChangesNothingANewWindowLinkOpensInTheBrowser) {
    TarnUpdateWindow* window = TarnUpdateWindow::instance();
    window->ChooseUpdate(nullptr,
                         {update(QStringLiteral("<p>Notes</p><a href=\"https://example.test/a\">a</a>"
                                                "<a href=\"https://example.test/b\" target=\"_blank\">b</a>"
                                                "<a href=\"file:///etc/hostname\" target=\"_blank\">c</a>"
                                                "<a href=\"javascript:alert(1)\" target=\"_blank\">d</a>"))});
    auto* notes = window->findChild<TarnNotesView*>(QStringLiteral("hvNotes"));
    auto* newWindow = window->findChild<TarnNotesView*>(QStringLiteral("hvNewWindow"));
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(newWindow, nullptr);
    EXPECT_TRUE(newWindow->isHidden());
    EXPECT_EQ(newWindow->geometry(), QRect(-345, 119, 300, 200));
    const QString shown = notes->toHtml();

    emit notes->anchorClicked(QUrl("https://example.test/a"));
    EXPECT_TRUE(opened_.isEmpty());
    emit notes->anchorClicked(QUrl("https://example.test/b"));
    emit notes->anchorClicked(QUrl("file:///etc/hostname"));
    emit notes->anchorClicked(QUrl("javascript:alert(1)"));
    EXPECT_EQ(opened_, QList<QUrl>{QUrl("https://example.test/b")});
    EXPECT_EQ(notes->toHtml(), shown);  // the notes stay
    EXPECT_TRUE(newWindow->toPlainText().isEmpty());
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
    EXPECT_EQ(notes->geometry(), QRect(149, 84, 631, 445));
    EXPECT_GE(notes->mapTo(window, QPoint(0, 0)).y(), 84 + bar->height());

    // The bar's own items reach the viewer that has the focus: Select All
    // and Copy take the notes, Cut and Paste leave a page that cannot be
    // edited as it is.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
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

TEST_F(NotesWindowTest, AMegabyteOfNotesLeavesTheWindowAnswering) {
    QString words;
    while (words.size() < 1000000) words += QStringLiteral("release ");
    for (const QString& notes :
         {QStringLiteral("<p>") + words + QStringLiteral("</p>"), QString(1000000, 'x')}) {
        TarnUpdateWindow* window = TarnUpdateWindow::instance();
        auto* notesView = window->findChild<TarnNotesView*>(QStringLiteral("hvNotes"));
        QElapsedTimer answered;
        answered.start();
        bool handled = false;
        // The next event after the notes are in: the window's queue is free
        // again once it runs.
        QTimer::singleShot(0, window, [&] { handled = true; });
        window->ChooseUpdate(nullptr, {update(notes)});
        notesView->viewport()->repaint();  // lays out what is on show
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, 60000));
        EXPECT_LT(answered.elapsed(), 5000);
        EXPECT_TRUE(notesView->toPlainText().contains(QStringLiteral("characters in all]")));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

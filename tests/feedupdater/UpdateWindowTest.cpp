#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <atomic>
#include <memory>

#include "EventWait.h"
#include "FeedTestSupport.h"
#include "PictureBytes.h"
#include "ScriptedResponder.h"
#include "TestHttpServer.h"
#include "feedupdater/ui/UpdateWindow.h"
#include "ui/widgets/HelpBrowser.h"

namespace {

using feedupdater::UpdateWindow;

class OfferWindow : public ::testing::Test {
protected:
    void TearDown() override {
        if (UpdateWindow* window = UpdateWindow::find()) window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    feedtest::EngineScope engine;
    testing_support::ScopedScriptedResponder boxes;
};

TEST_F(OfferWindow, TextsFilledFirstOccurrenceOnly) {
    const struct {
        const char* name;
        QString version;
        QString appname;
        QString headline;
        QString sentence;
    } cases[] = {
        {"plain", "2.0", "Quorvane", "A new version of Quorvane is available!",
         QString::fromUtf8(
             "Quorvane 2.0 is now available\u2014you have 1.0.0. Would you like to download it now?")},
        {"empty name", "2.0", "", "A new version of  is available!",
         QString::fromUtf8(" 2.0 is now available\u2014you have 1.0.0. Would you like to download it now?")},
        {"placeholders inside the version", "%1 %2 %3", "Q", "A new version of Q is available!",
         QString::fromUtf8(
             "Q %1 %2 %3 is now available\u2014you have 1.0.0. Would you like to download it now?")},
        {"markup in the version", "<img src=\"x.png\">", "Q", "A new version of Q is available!",
         QString::fromUtf8("Q <img src=\"x.png\"> is now available\u2014you have 1.0.0. Would you like to "
                           "download it now?")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWindow* window = UpdateWindow::instance();
        EXPECT_FALSE(window->isVisible());  // made hidden; Init shows it
        window->Init(c.version, {}, "https://127.0.0.1:1/x", 1, "0", c.appname);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Software Update"));
        EXPECT_EQ(window->Info1->text(), c.headline);
        EXPECT_EQ(window->Info2->text(), c.sentence);
        // The feed's texts are shown as they are, never as markup.
        EXPECT_EQ(window->Info1->textFormat(), Qt::PlainText);
        EXPECT_EQ(window->Info2->textFormat(), Qt::PlainText);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OfferWindow, CaptionsAndASecondOfferReusesTheWindow) {
    UpdateWindow* window = UpdateWindow::instance();
    window->Init("2.0", {}, "https://127.0.0.1:1/a", 5, "aa", "Quorvane");
    EXPECT_EQ(window->InstallButton->text(), QStringLiteral("Install Update"));
    EXPECT_EQ(window->LaterButton->text(), QStringLiteral("Remind Me Later"));
    EXPECT_EQ(window->SkipButton->text(), QStringLiteral("Skip This Version"));
    EXPECT_EQ(window->CancelButton->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(window->ReleaseNotesLabel->text(), QStringLiteral("Release notes:"));
    EXPECT_FALSE(window->bar->isVisible());
    EXPECT_FALSE(window->CancelButton->isVisible());
    UpdateWindow::instance()->Init("3.0", {}, "https://127.0.0.1:1/b", 7, "bb", "Quorvane");
    EXPECT_EQ(UpdateWindow::instance(), window);
    EXPECT_EQ(window->DownloadURL, QStringLiteral("https://127.0.0.1:1/b"));
    EXPECT_EQ(window->DownloadLength, 7);
    EXPECT_EQ(window->DownloadCheckSum, QStringLiteral("bb"));
}

// A site on a loopback port with release notes that show one picture.
struct NotesSite {
    explicit NotesSite(QSize pictureSize) : picture(testing_support::solidPng(pictureSize).toStdString()) {
        http.server().Get("/notes.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<p>Notes</p><img src=\"pic.png\">", "text/html");
        });
        http.server().Get("/pic.png", [this](const httplib::Request&, httplib::Response& response) {
            ++pictureAsked;
            response.set_content(picture, "image/png");
        });
        http.start();
    }
    QString at(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(http.port()).arg(path);
    }

    const std::string picture;
    std::atomic<int> pictureAsked{0};
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer http;
};

// A later offer's notes on another site bring that site's pictures.
TEST_F(OfferWindow, EachOffersNotesShowTheirOwnSitesPictures) {
    NotesSite first(QSize(7, 5));
    NotesSite second(QSize(9, 4));
    UpdateWindow* window = UpdateWindow::instance();
    for (NotesSite* site : {&first, &second}) {
        const int pagesBefore = window->web->pagesShown();
        window->Init("2.0", site->at("/notes.html"), "https://127.0.0.1:1/a", 5, "aa", "Quorvane");
        ASSERT_TRUE(testing_support::waitFor(
            "the notes and their picture",
            [&] {
                return window->web->pagesShown() > pagesBefore && window->web->resourcesPending() == 0 &&
                       site->pictureAsked > 0;
            },
            testing_support::kEventWaitMs,
            [&] { return "pages shown: " + std::to_string(window->web->pagesShown()); }));
        const QImage picture = window->web->document()
                                   ->resource(QTextDocument::ImageResource, QUrl(site->at("/pic.png")))
                                   .value<QImage>();
        EXPECT_EQ(picture.size(), QImage::fromData(QByteArray::fromStdString(site->picture)).size());
    }
}

TEST_F(OfferWindow, AClosedWindowIsNoLongerOpenAndTheNextOfferMakesANewOne) {
    UpdateWindow* first = UpdateWindow::instance();
    EXPECT_EQ(UpdateWindow::find(), first);  // open while still hidden
    first->Init("2.0", {}, "https://127.0.0.1:1/a", 5, "aa", "Quorvane");
    EXPECT_EQ(UpdateWindow::instance(), first);
    const QPointer<UpdateWindow> closing(first);
    first->close();
    ASSERT_FALSE(closing.isNull());  // its deletion is still pending
    EXPECT_EQ(UpdateWindow::find(), nullptr);
    UpdateWindow* second = UpdateWindow::instance();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(UpdateWindow::find(), second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(UpdateWindow::find(), second);
}

TEST_F(OfferWindow, EscapeRemindsLaterAndClearsTheVersion) {
    engine.store->values[QStringLiteral("Quorvane/LastUpdateVersion")] = QStringLiteral("2.0");
    UpdateWindow* window = UpdateWindow::instance();
    window->Init("2.0", {}, "https://127.0.0.1:1/a", 5, "aa", "Quorvane");
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(UpdateWindow::find(), nullptr);
    EXPECT_EQ(engine.store->lastUpdateVersion(), QString());
}

TEST_F(OfferWindow, ReturnInstallsAndCancelWaitsTwoSeconds) {
    UpdateWindow* window = UpdateWindow::instance();
    // An unusable offer: nothing is fetched, the box says why.
    window->Init("2.0", {}, "https://127.0.0.1:1/a", 0, "aa", "Quorvane");
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(window->InstallButton->isVisible());
    EXPECT_TRUE(window->bar->isVisible());
    EXPECT_TRUE(window->CancelButton->isVisible());
    EXPECT_FALSE(window->CancelButton->isEnabled());
    EXPECT_EQ(boxes->texts(),
              QStringList{QStringLiteral("Failed to download file. We got less bytes than we should.")});
    // Measured from after the press, so the time Cancel stayed disabled is
    // at least what this sees; a busy machine only makes it look longer.
    QElapsedTimer pressed;
    pressed.start();
    EXPECT_TRUE(testing_support::waitUntil([window] { return window->CancelButton->isEnabled(); },
                                           testing_support::kEventWaitMs));
    EXPECT_GE(pressed.elapsed(), 1500);
    window->CancelButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(UpdateWindow::find(), nullptr);
}

}  // namespace

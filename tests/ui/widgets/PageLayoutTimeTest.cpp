// The help panel stays answering while it lays out pages that would cost
// the rich-text reader a long time.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "CostlyPages.h"
#include "LongestStall.h"
#include "TestHttpServer.h"
#include "platform/AppLog.h"
#include "ui/widgets/HelpBrowser.h"

namespace {

// A window that answers within this is taken to answer; the uncut pages
// hold it up for ten seconds and more.
constexpr qint64 kAnswerMs = 5000;
constexpr int kWaitMs = 90000;

class HelpLayoutTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string sheet = testing_support::classRules(1000000).toStdString();
        const std::string elements = testing_support::shortElements(5000).toStdString();
        auto& server = http_.server();
        server.Get("/inline", [=](const httplib::Request&, httplib::Response& response) {
            response.set_content("<style>" + sheet + "</style>" + elements, "text/html");
        });
        server.Get("/linked", [=](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"big.css\"></head><body>" +
                    elements,
                "text/html");
        });
        server.Get("/big.css", [=](const httplib::Request&, httplib::Response& response) {
            response.set_content(sheet, "text/css");
        });
        server.Get("/deep", [=](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"big.css\"></head><body>" +
                    testing_support::nestedTables(8).toStdString(),
                "text/html");
        });
        http_.start();
        platform::AppLog::setWriter([this](const QString&, const QString& line, bool) { logLines_ << line; });
    }
    void TearDown() override { platform::AppLog::setWriter({}); }
    QUrl at(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(http_.port()).arg(path));
    }

    TestHttpServer http_;
    QStringList logLines_;
};

TEST_F(HelpLayoutTimeTest, AMegabyteStyleSheetInThePageOrLinkedLeavesThePanelAnswering) {
    for (const char* path : {"/inline", "/linked"}) {
        ui::HelpBrowser browser;
        browser.resize(343, 460);
        browser.show();
        QSignalSpy sheetsIn(&browser, &ui::HelpBrowser::resourcesShown);
        browser.LoadURL(at(path));
        const bool linked = path == std::string("/linked");
        const qint64 stall = testing_support::longestStall(
            [&] {
                if (browser.pagesShown() == 0 || (linked && sheetsIn.isEmpty())) return false;
                (void)browser.document()->documentLayout()->documentSize();  // all of it laid out
                return true;
            },
            kWaitMs);
        ASSERT_GE(stall, 0) << path;
        EXPECT_LT(stall, kAnswerMs) << path;
        RecordProperty(std::string("longest_stall_ms") + path, static_cast<int>(stall));
        // Past the panel's length inside its style sheet, the page inline
        // is cut there; the linked sheet is cut instead.
        const QString shown = browser.toPlainText();
        EXPECT_TRUE(linked ? shown.endsWith(QStringLiteral("end"))
                           : shown.contains(QStringLiteral("in all]")))
            << path << ": " << shown.left(80).toStdString();
    }
}

TEST_F(HelpLayoutTimeTest, WhatWasCutIsLoggedOnceWithWhere) {
    ui::HelpBrowser browser;
    QSignalSpy sheetsIn(&browser, &ui::HelpBrowser::resourcesShown);
    browser.LoadURL(at("/deep"));
    // Laid out twice: when the page comes and when its style sheet does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetsIn.isEmpty(); }, kWaitMs));
    const QStringList page = logLines_.filter(QStringLiteral("Page cut"));
    ASSERT_EQ(page.size(), 1) << logLines_.join('|').toStdString();
    EXPECT_TRUE(page[0].contains(QStringLiteral("tables nested deeper than 4 shown flat")));
    EXPECT_TRUE(page[0].contains(at("/deep").toString()));
    const QStringList sheet = logLines_.filter(QStringLiteral("Style sheet cut"));
    ASSERT_EQ(sheet.size(), 1) << logLines_.join('|').toStdString();
    EXPECT_TRUE(sheet[0].contains(at("/big.css").toString()));
}

}  // namespace

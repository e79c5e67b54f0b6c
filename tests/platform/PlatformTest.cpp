#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "FakeClock.h"
#include "TempDataHome.h"
#include "platform/Folders.h"
#include "platform/LocalText.h"
#include "platform/SingleWindows.h"

TEST(Clock, FakeClockIsTheSourceOfNowUntilDestroyed) {
    const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0, 0));
    {
        testing_support::FakeClock clock(noon);
        EXPECT_EQ(platform::Clock::now(), noon);
        clock.advanceSeconds(61);
        EXPECT_EQ(platform::Clock::now(), noon.addSecs(61));
    }
    EXPECT_GT(platform::Clock::now().date().year(), 2020);
    EXPECT_LT(qAbs(platform::Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(Folders, ApplicationDataFolderFollowsXdgDataHome) {
    testing_support::TempDataHome home;
    EXPECT_EQ(platform::applicationDataFolder(), home.path());
}

TEST(Folders, ApplicationDataFolderFallsBackToLocalShare) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    for (const char* value : {"", "relative/path"}) {
        qputenv("XDG_DATA_HOME", value);
        EXPECT_TRUE(platform::applicationDataFolder().endsWith("/.local/share")) << value;
    }
    qputenv("XDG_DATA_HOME", saved);
}

TEST(LocalText, GivesTheDefaultUnlessTheLanguageHasATranslation) {
    const QString saved = platform::LocalText::currentLanguage();
    platform::LocalText::setCurrentLanguage("en");
    EXPECT_EQ(platform::LocalText::get("BugReporter.kCancel", "Cancel"), "Cancel");
    platform::LocalText::addTranslation("de", "BugReporter.kCancel", "Abbrechen");
    platform::LocalText::setCurrentLanguage("de");
    EXPECT_EQ(platform::LocalText::get("BugReporter.kCancel", "Cancel"), "Abbrechen");
    EXPECT_EQ(platform::LocalText::get("BugReporter.kSend", "Send"), "Send");
    platform::LocalText::setCurrentLanguage(saved);
}

namespace {
class SampleWindow : public QWidget {};
}  // namespace

TEST(SingleWindows, CreatesOnceAndDiscardsOnClose) {
    EXPECT_EQ(platform::SingleWindows::find<SampleWindow>(), nullptr);
    auto* first = platform::SingleWindows::get<SampleWindow>();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(platform::SingleWindows::get<SampleWindow>(), first);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(platform::SingleWindows::find<SampleWindow>(), nullptr);
    auto* second = platform::SingleWindows::get<SampleWindow>();
    EXPECT_NE(second, nullptr);
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

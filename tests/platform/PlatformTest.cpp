/*
 * Checks platform services that keep program-wide state: the clock, the data folders, the current
 * language with its translations, and the register that holds one open window per class. That
 * state outlives a single test, so each test that changes it puts it back, through a scoped
 * helper, a saved value or by closing its windows. The window tests follow one path: get creates a
 * window or returns the open one, find only looks, and close starts a deletion that is posted
 * rather than immediate. No event loop runs here, so the tests deliver that deletion themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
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
        // The fake clock moves only when told to: 61 seconds past noon is 12:01:01, exactly, so
        // the comparison needs no tolerance.
        clock.advanceSeconds(61);
        EXPECT_EQ(platform::Clock::now(), noon.addSecs(61));
    }
    EXPECT_GT(platform::Clock::now().date().year(), 2020);
    // With the fake gone the two readings of the real time are taken one after the other, hence a
    // few seconds of allowance instead of equality.
    EXPECT_LT(qAbs(platform::Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(Folders, ApplicationDataFolderFollowsXdgDataHome) {
    testing_support::TempDataHome home;
    EXPECT_EQ(platform::applicationDataFolder(), home.path());
}

TEST(Folders, ApplicationDataFolderFallsBackToLocalShare) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // An empty value and a relative path both count as unset, so neither may end up as the data
    // folder.
    for (const char* value : {"", "relative/path"}) {
        qputenv("XDG_DATA_HOME", value);
        EXPECT_TRUE(platform::applicationDataFolder().endsWith("/.local/share")) << value;
    }
    qputenv("XDG_DATA_HOME", saved);
}

TEST(Folders, TheOwnerOnlyFolderIsMadeOrNarrowedToItsOwner) {
    testing_support::TempDataHome home;
    const auto mode = [](const QString& path) {
        // A failed stat gives 0, which can't equal 0700, so a folder that was never made fails the
        // check below as well.
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    const QString fresh = home.path() + QStringLiteral("/a/b/Fresh");
    const QString opened = home.path() + QStringLiteral("/Opened");
    ASSERT_TRUE(QDir().mkpath(opened));
    // The mode is set explicitly because mkpath applies the umask, which might already have
    // narrowed the folder and left nothing to prove.
    ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), 0755), 0);
    for (const QString& path : {fresh, opened}) {
        EXPECT_TRUE(platform::makeOwnerOnlyFolder(path)) << path.toStdString();
        EXPECT_EQ(mode(path), 0700u) << path.toStdString();
    }
    const QString file = home.path() + QStringLiteral("/plain");
    // A plain file already stands at the path, so no folder can be made there and the call must
    // say so.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(platform::makeOwnerOnlyFolder(file));
}

TEST(LocalText, GivesTheDefaultUnlessTheLanguageHasATranslation) {
    const QString saved = platform::LocalText::currentLanguage();
    platform::LocalText::setCurrentLanguage("en");
    EXPECT_EQ(platform::LocalText::get("BugReporter.kCancel", "Cancel"), "Cancel");
    platform::LocalText::addTranslation("de", "BugReporter.kCancel", "Abbrechen");
    platform::LocalText::setCurrentLanguage("de");
    EXPECT_EQ(platform::LocalText::get("BugReporter.kCancel", "Cancel"), "Abbrechen");
    // A language with some translations still falls back key by key: "de" knows kCancel but not
    // kSend.
    EXPECT_EQ(platform::LocalText::get("BugReporter.kSend", "Send"), "Send");
    platform::LocalText::setCurrentLanguage(saved);
}

namespace {
// Windows are looked up by their class, so each test uses its own and can't find one left by
// another.
class SampleWindow : public QWidget {};
class HiddenUntilFilledWindow : public QWidget {};

// Stops counting as open the moment it closes, before its deletion runs.
class ForgetsOnCloseWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        platform::SingleWindows::forget(this);
        QWidget::closeEvent(event);
    }
};
}  // namespace

TEST(SingleWindows, CreatesOnceAndDiscardsOnClose) {
    EXPECT_EQ(platform::SingleWindows::find<SampleWindow>(), nullptr);
    auto* first = platform::SingleWindows::get<SampleWindow>();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(platform::SingleWindows::get<SampleWindow>(), first);
    first->close();
    // Closing only posts the deletion. Sending the DeferredDelete events runs it now, and find
    // must give null afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(platform::SingleWindows::find<SampleWindow>(), nullptr);
    auto* second = platform::SingleWindows::get<SampleWindow>();
    EXPECT_NE(second, nullptr);
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SingleWindows, OpenStepsRunOnceAndMayLeaveTheWindowHidden) {
    int opened = 0;
    auto open = [&opened](HiddenUntilFilledWindow& window) {
        ++opened;
        // The window is already registered while its open step runs, so code called from that step
        // finds it instead of creating a second one.
        EXPECT_EQ(platform::SingleWindows::find<HiddenUntilFilledWindow>(), &window);
    };
    auto* window = platform::SingleWindows::get<HiddenUntilFilledWindow>(open);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(platform::SingleWindows::get<HiddenUntilFilledWindow>(open), window);
    EXPECT_EQ(opened, 1);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(platform::SingleWindows::find<HiddenUntilFilledWindow>(), nullptr);
}

TEST(SingleWindows, AWindowForgottenAsItClosesIsNotOpenWhileItsDeletionIsPending) {
    auto* first = platform::SingleWindows::get<ForgetsOnCloseWindow>();
    // The QPointer turns null when the window is destroyed, which tells a pending deletion from a
    // finished one without touching the object.
    const QPointer<ForgetsOnCloseWindow> closing(first);
    first->close();
    ASSERT_FALSE(closing.isNull());  // deletion still pending
    EXPECT_EQ(platform::SingleWindows::find<ForgetsOnCloseWindow>(), nullptr);
    auto* second = platform::SingleWindows::get<ForgetsOnCloseWindow>();
    // Both windows are alive at this point, so the addresses must differ; after a deletion the
    // same address could be handed out again.
    EXPECT_NE(second, first);
    EXPECT_EQ(platform::SingleWindows::find<ForgetsOnCloseWindow>(), second);

    // Forgetting a window that is not the open one changes nothing.
    platform::SingleWindows::forget(first);
    QWidget stray;
    platform::SingleWindows::forget(&stray);
    platform::SingleWindows::forget(nullptr);
    EXPECT_EQ(platform::SingleWindows::find<ForgetsOnCloseWindow>(), second);
    second->close();
    // One delivery runs both pending deletions, the first window's and the second's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
}

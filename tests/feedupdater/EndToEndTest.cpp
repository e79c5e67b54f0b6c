// The feed check, the offer window and the installer download against the
// stand-in over TLS.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "EventWait.h"
#include "FeedTestSupport.h"
#include "HeldWork.h"
#include "LoopbackSockets.h"
#include "ScriptedResponder.h"
#include "StandinProcess.h"
#include "TempDataHome.h"
#include "core/StatusMenu.h"
#include "feedupdater/Installer.h"
#include "feedupdater/TransferDriver.h"
#include "feedupdater/UpdaterEngine.h"
#include "feedupdater/ui/UpdateWindow.h"
#include "ui/UiWindows.h"
#include "ui/widgets/HelpBrowser.h"

namespace {

using feedupdater::UpdaterEngine;
using feedupdater::UpdateWindow;
using testing_support::unusedLoopbackPort;

constexpr int kDeadlineMs = testing_support::kEventWaitMs;

// Starts installers for real but records the quit instead of ending the tests.
class RecordingLauncher : public feedupdater::InstallerLauncher {
public:
    int start(const QString& path) override {
        // Noted before the start is tried, so a failed start shows up too and an empty list proves
        // that none was attempted.
        started << path;
        return InstallerLauncher::start(path);
    }
    void quit() override { ++quits; }
    QStringList started;
    int quits = 0;
};

QString md5Of(const QByteArray& bytes) {
    // toHex gives lower-case digits, the form in which the feed and the offers here carry the
    // checksum.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // The folder is made on demand, and WriteOnly empties an existing file, so a test can publish
    // again under the same name.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void closeOfferWindow() {
    if (UpdateWindow* window = UpdateWindow::find()) window->close();
    // A closed window is deleted through a deferred event. Delivering it here makes find() return
    // null at once, so the next offer gets a new window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FeedEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::StandinProcess::Config config;
        config.siteFolder = site.path();
        // The server must run before the lines below, which take its environment and its base
        // address.
        standin = std::make_unique<testing_support::StandinProcess>(config);
        ASSERT_TRUE(standin->isRunning()) << standin->errorText().toStdString();
        environment = std::make_unique<testing_support::ScopedStandinEnvironment>(*standin);
        feedupdater::installFeedUpdaterWindows();
        UpdaterEngine::configuration().URL = standin->baseUrl() + "/feed/appcast.xml";
        UpdaterEngine::setTranscriptFolder(config_.path());
        feedupdater::InstallerLauncher::install(launcher);

        // The installer is a real shell script that creates this file, so the file's existence
        // proves that the download was run and not merely saved.
        marker = site.filePath(QStringLiteral("installer-ran"));
        installer = "#!/bin/sh\necho ran > '" + marker.toUtf8() + "'\n";
        writeFile(site.filePath(QStringLiteral("feed/install.sh")), installer);
    }

    void TearDown() override {
        // Closing the window first cancels a download it may still have. The driver is one
        // instance shared by the tests, so the wait keeps a leftover transfer from running on into
        // the next one.
        closeOfferWindow();
        feedupdater::InstallerLauncher::install(nullptr);
        ASSERT_TRUE(testing_support::waitUntil(
            [] { return feedupdater::TransferDriver::instance().runningCount() == 0; }, kDeadlineMs));
    }

    QString installerUrl() const { return standin->baseUrl() + "/feed/install.sh"; }

    void publishFeed(const QString& newerAttributes) {
        // Length and checksum are computed from the script itself, so the offer passes both checks
        // unless a test spoils a value. The last arg() call fills the third and fourth places in
        // one pass, so a percent sign in the extra attributes is not taken for a place.
        const QString newer = QStringLiteral("urlWin64=\"%1\" lengthWin64=\"%2\" MD5Win3264=\"%3\" %4")
                                  .arg(installerUrl())
                                  .arg(installer.size())
                                  .arg(md5Of(installer), newerAttributes);
        // The running version is 1.0.0, so of the three entries only 2.0 is an offer; the older
        // and the equal one must be passed over.
        writeFile(site.filePath(QStringLiteral("feed/appcast.xml")),
                  feedtest::feed(feedtest::item("0.9") + feedtest::item("1.0.0") +
                                 feedtest::item("2.0", newer,
                                                "<sparkle:releaseNotesLink>" + standin->baseUrl() +
                                                    "/feed/notes.html</sparkle:releaseNotesLink>")));
        writeFile(site.filePath(QStringLiteral("feed/notes.html")), "<h2>What is new</h2><p>Faster.</p>");
    }

    // The feed check, until its offer window shows.
    UpdateWindow* offered() {
        // The outcome arrives through the event loop, so the window is awaited, not expected on
        // return. A timeout gives null, which callers assert on before they use the window.
        UpdaterEngine::CheckForUpdates();
        if (!testing_support::waitUntil(
                [] { return UpdateWindow::find() != nullptr && UpdateWindow::find()->isVisible(); },
                kDeadlineMs))
            return nullptr;
        return UpdateWindow::find();
    }

    // Opens the window on an offer of this installer with the given values and presses Install Update.
    void install(const QString& url, qint64 length, const QString& checksum) {
        // Skips the feed and its notes, so a test can hand the window values that no sound feed
        // would carry.
        UpdateWindow::instance()->Init("2.0", {}, url, length, checksum, "Quorvane");
        UpdateWindow::find()->InstallButton->click();
    }

    ::testing::AssertionResult waitForBox() {
        // Looks for at least one box, not for a new one: a test that waits twice must clear the
        // recorded boxes in between.
        return testing_support::waitUntil([this] { return !boxes->shown().empty(); }, kDeadlineMs);
    }

    // The order of these members matters, as they are destroyed in reverse: the environment goes
    // before the server it was made from, and the server before the folder it serves.
    QTemporaryDir site;
    QTemporaryDir config_;
    testing_support::TempDataHome dataHome;
    std::unique_ptr<testing_support::StandinProcess> standin;
    std::unique_ptr<testing_support::ScopedStandinEnvironment> environment;
    feedtest::EngineScope engine;
    testing_support::ScopedScriptedResponder boxes;
    // Shared with the updater, so the test can read the records while the updater uses the same
    // object.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    QString marker;
    QByteArray installer;
};

TEST_F(FeedEndToEnd, OffersTheNewerReleaseThenInstallsItAndQuits) {
    publishFeed({});
    UpdateWindow* window = offered();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Info1->text(), QStringLiteral("A new version of Quorvane is available!"));
    EXPECT_EQ(window->Info2->text(),
              QString::fromUtf8("Quorvane 2.0 is now available\u2014you have 1.0.0. Would you "
                                "like to download it now?"));
    // The version is stored as soon as it is offered, before any button is pressed. The buttons
    // then decide whether it stays.
    EXPECT_EQ(engine.store->lastUpdateVersion(), QStringLiteral("2.0"));
    // The notes are fetched separately from the feed, so the window can be visible before they
    // are.
    EXPECT_TRUE(testing_support::waitUntil([window] { return window->web->pagesShown() == 1; }, kDeadlineMs));
    EXPECT_TRUE(window->web->toPlainText().contains(QStringLiteral("What is new")));

    window->InstallButton->click();
    EXPECT_FALSE(window->InstallButton->isVisible());
    EXPECT_FALSE(window->LaterButton->isVisible());
    EXPECT_TRUE(window->bar->isVisible());
    EXPECT_TRUE(window->CancelButton->isVisible());
    // The button is shown at once but cannot be pressed yet at this point, directly after the
    // click.
    EXPECT_FALSE(window->CancelButton->isEnabled());

    ASSERT_TRUE(testing_support::waitUntil([this] { return launcher->quits == 1; }, kDeadlineMs))
        << boxes->texts().join('|').toStdString();
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(window->bar->value(), 100);
    ASSERT_EQ(launcher->started.size(), 1);
    // The saved file gets the ending .exe, though the address ends in install.sh.
    EXPECT_EQ(QFileInfo(launcher->started[0]).fileName(), QStringLiteral("install.exe"));
    // The script runs as a process of its own, so its file may appear after the quit was recorded
    // and needs a wait of its own.
    EXPECT_TRUE(testing_support::waitUntil([this] { return QFile::exists(marker); },
                                           testing_support::kProcessWaitMs));
}

TEST_F(FeedEndToEnd, SkipKeepsAndRemindMeLaterClearsTheOfferedVersion) {
    // With a short version given, that text is stored in place of the plain "2.0".
    publishFeed("sparkle:shortVersionString=\"2.0 Beta\"");
    UpdateWindow* window = offered();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(engine.store->lastUpdateVersion(), QStringLiteral("2.0 Beta"));
    window->SkipButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(UpdateWindow::find(), nullptr);
    EXPECT_EQ(engine.store->lastUpdateVersion(), QStringLiteral("2.0 Beta"));

    // The version just skipped is still stored, yet CheckForUpdates offers it again.
    window = offered();
    ASSERT_NE(window, nullptr);
    window->LaterButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(UpdateWindow::find(), nullptr);
    EXPECT_EQ(engine.store->lastUpdateVersion(), QString());
    EXPECT_TRUE(launcher->started.isEmpty());
}

TEST_F(FeedEndToEnd, RunningVersionNewestSaysSo) {
    writeFile(site.filePath(QStringLiteral("feed/appcast.xml")), feedtest::feed(feedtest::item("1.0.0")));
    UpdaterEngine::CheckForUpdates();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("You have the current version of Quorvane.")});
}

TEST_F(FeedEndToEnd, TheDriverSleepsOnceNoTransferRuns) {
    writeFile(site.filePath(QStringLiteral("feed/appcast.xml")), feedtest::feed(feedtest::item("1.0.0")));
    UpdaterEngine::CheckForUpdates();
    // The timer has to be seen running first; otherwise a driver that never woke would pass the
    // last check.
    ASSERT_TRUE(testing_support::waitUntil(
        [] { return feedupdater::TransferDriver::instance().timerActive(); }, kDeadlineMs));
    ASSERT_TRUE(waitForBox());
    // When the box shows, the transfer has already left the driver's list, so the timer has
    // nothing more to drive.
    EXPECT_EQ(feedupdater::TransferDriver::instance().runningCount(), 0);
    EXPECT_FALSE(feedupdater::TransferDriver::instance().timerActive());
}

TEST_F(FeedEndToEnd, DefaultSiteHoldsTheRunningVersion) {
    // Started without a site folder, this server answers with its built-in site. Its environment
    // is set over the fixture's and is undone first, since it is declared last.
    testing_support::StandinProcess defaultSite;
    ASSERT_TRUE(defaultSite.isRunning());
    testing_support::ScopedStandinEnvironment trustDefaultSite(defaultSite);
    UpdaterEngine::configuration().URL = defaultSite.baseUrl() + "/feed/appcast.xml";
    UpdaterEngine::CheckForUpdates();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("You have the current version of Quorvane.")});
}

TEST_F(FeedEndToEnd, ASecondCheckRunsWhileTheFirstOnesBoxIsOpen) {
    writeFile(site.filePath(QStringLiteral("feed/appcast.xml")), feedtest::feed(feedtest::item("1.0.0")));
    // The first outcome's box stands inside the driver's delivery; a check
    // started from there must still be driven to its own outcome.
    bool secondEndedMeanwhile = false;
    // The callback runs while the first box is open and waits there for the second, which can come
    // only if the driver works from inside its own delivery.
    boxes->whileNextBoxOpen([&] {
        UpdaterEngine::CheckForUpdates();
        secondEndedMeanwhile = static_cast<bool>(
            testing_support::waitUntil([this] { return boxes->shown().size() == 2; }, kDeadlineMs));
    });
    UpdaterEngine::CheckForUpdates();
    ASSERT_TRUE(testing_support::waitUntil([this] { return boxes->shown().size() == 2; }, kDeadlineMs));
    // Two boxes alone would also result from checks that ran one after the other; this flag shows
    // that the second ended while the first box was open.
    EXPECT_TRUE(secondEndedMeanwhile);
    const QString current = QStringLiteral("You have the current version of Quorvane.");
    EXPECT_EQ(boxes->texts(), (QStringList{current, current}));
}

TEST_F(FeedEndToEnd, FailedFeedTransferWritesTheTranscriptAndShowsNothing) {
    publishFeed({});
    // Only the next request fails, and that is the one for the feed.
    ASSERT_TRUE(standin->failNext(1, 404));
    UpdaterEngine::CheckForUpdates();
    const QString transcript = QDir(config_.path()).filePath(QStringLiteral("Updater.log"));
    // The transcript is the visible sign that the failure has been handled, as no box will come.
    ASSERT_TRUE(testing_support::waitUntil([&] { return QFile::exists(transcript); }, kDeadlineMs));
    QFile file(transcript);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("404"));
    // Once the transfer and its probe have ended, nothing more can follow.
    ASSERT_TRUE(testing_support::waitUntil(
        [] { return feedupdater::TransferDriver::instance().runningCount() == 0; }, kDeadlineMs));
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_TRUE(engine.offers.empty());
    // The finished transfer is no longer held, so nothing points at it after a failure.
    EXPECT_EQ(UpdaterEngine::CURLForSearchUpdate, nullptr);
}

TEST_F(FeedEndToEnd, OversizedFeedIsRefused) {
    QByteArray big = feedtest::feed(feedtest::item("2.0"));
    // The feed itself is valid and offers 2.0; the added spaces alone take it above 1024 x 1024
    // bytes. That no offer follows is thus due to its size, not to its content.
    big.append(QByteArray(1024 * 1024, ' '));
    writeFile(site.filePath(QStringLiteral("feed/appcast.xml")), big);
    UpdaterEngine::Manually = false;
    // A check started this way still reports the refused feed in a box, unlike the missing
    // connection in the next test.
    UpdaterEngine::SearchUpdate(false);
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->texts(),
              QStringList{QStringLiteral(
                  "An error occurred in retrieving update information. Please try again later.")});
    EXPECT_TRUE(engine.offers.empty());
}

TEST_F(FeedEndToEnd, NoConnectionWhenTheProbeHostDoesNotResolve) {
    UpdaterEngine::configuration().domainName.clear();
    // The status menu's "Check for updates..." starts the check.
    core::setEngineWindows(std::make_shared<ui::UiWindows>());
    // The menu item is a temporary that ends with this statement, and the windows are taken away
    // right after it: the check, once started, needs neither.
    core::vlMenuItem(QStringLiteral("Check for updates..."), core::StatusMenu::CheckForUpdates)
        .Event_Action();
    core::setEngineWindows(nullptr);
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("No Internet connection available.")});
    // The feed's server is up all the while, so the message comes from the probe alone and no feed
    // transfer is left running.
    EXPECT_EQ(feedupdater::TransferDriver::instance().runningCount(), 0);
    boxes->clear();
    // The same failure stays silent when the check is started with SearchUpdate(false).
    UpdaterEngine::SearchUpdate(false);
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());  // the probe has answered
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(FeedEndToEnd, TheProbeRunsBesideTheEventLoop) {
    // The name lookup can wait seconds for a name server: the check returns
    // at once and its outcome arrives through the event loop.
    UpdaterEngine::configuration().domainName.clear();
    UpdaterEngine::CheckForUpdates();
    // Nothing has run the event loop since the check began, so a box at this point would mean that
    // the call itself had waited for the lookup.
    EXPECT_TRUE(boxes->shown().empty());
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("No Internet connection available.")});
}

TEST_F(FeedEndToEnd, ProxySettingNeverAppliesToThisComputer) {
    publishFeed({});
    // A proxy that cannot be reached: the transfers to 127.0.0.1 go direct anyway.
    UpdaterEngine::setProxySource([] {
        // Nothing listens on this port, so a transfer sent through the proxy would fail to
        // connect. Both the feed and the installer arrive, which shows that neither was.
        return feedupdater::ProxySetting{true, "127.0.0.1:" + QString::number(unusedLoopbackPort())};
    });
    UpdateWindow* window = offered();
    ASSERT_NE(window, nullptr);
    window->InstallButton->click();
    ASSERT_TRUE(testing_support::waitUntil([this] { return launcher->quits == 1; }, kDeadlineMs))
        << boxes->texts().join('|').toStdString();
}

struct DownloadFailure {
    const char* name;
    // Names the one value or reply that a case spoils; the rest of the offer stays right, so the
    // box can be put down to that fault.
    enum Fault {
        None,
        WrongLength,
        ShortLength,
        WrongChecksum,
        EmptyChecksum,
        ZeroLength,
        HugeLength,
        PlainHttp,
        Status404,
        Status500,
        Status503,
        Unreachable
    } fault;
    QString box;
    // True for the network failures, which clear the stored version; a wrong length or checksum
    // leaves it in place.
    bool registryEmptied;
};

TEST_F(FeedEndToEnd, EveryDownloadFailureSaysWhyAndStartsNothing) {
    // Result is the transfer library's own code and Response the HTTP status. An error status
    // comes with result 0, as the transfer itself worked; a failed connection gives result 7 and
    // response 0, as no reply came.
    const QString network = QStringLiteral("Download failed with a network error.\n\nResult: ");
    const QString length = QStringLiteral("Failed to download file. We got less bytes than we should.");
    const QString checksum = QStringLiteral("Failed to download file. The file does not match the checksum.");
    const DownloadFailure cases[] = {
        {"one byte more announced", DownloadFailure::WrongLength, length, false},
        {"one byte less announced", DownloadFailure::ShortLength, length, false},
        {"wrong checksum", DownloadFailure::WrongChecksum, checksum, false},
        {"empty checksum", DownloadFailure::EmptyChecksum, checksum, false},
        {"length zero", DownloadFailure::ZeroLength, length, false},
        {"length above the largest download", DownloadFailure::HugeLength, length, false},
        {"plain http to another computer", DownloadFailure::PlainHttp, network + "1 Response: 0\n", true},
        {"404", DownloadFailure::Status404, network + "0 Response: 404\nFile not found on server.", true},
        {"500", DownloadFailure::Status500, network + "0 Response: 500\nInternal Server Error.", true},
        {"503", DownloadFailure::Status503, network + "0 Response: 503\nService Unavailable.", true},
        {"unreachable host", DownloadFailure::Unreachable,
         network + "7 Response: 0\nFailed to connect to server.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the old box has to go, or waitForBox would return at
        // once, and the stored version is put back because a network failure clears it.
        boxes->clear();
        engine.store->values[QStringLiteral("Quorvane/LastUpdateVersion")] = QStringLiteral("2.0");
        QString url = installerUrl();
        qint64 size = installer.size();
        QString sum = md5Of(installer);
        switch (c.fault) {
            case DownloadFailure::WrongLength:
                // The whole file arrives but is one byte short of the announced length.
                ++size;
                break;
            case DownloadFailure::ShortLength:
                // Here the file is one byte longer than announced, and the box uses the same words
                // as for one too short.
                --size;
                break;
            case DownloadFailure::WrongChecksum:
                sum = md5Of("other");
                break;
            case DownloadFailure::EmptyChecksum:
                // A missing checksum counts as a mismatch; it does not switch the check off.
                sum.clear();
                break;
            case DownloadFailure::ZeroLength:
                // Zero is taken as a length like any other, not as "unknown".
                size = 0;
                break;
            case DownloadFailure::HugeLength:
                // One byte above the limit, so the announced length alone is over it while the
                // file stays small.
                size = feedupdater::kLargestInstallerBytes + 1;
                break;
            case DownloadFailure::PlainHttp:
                // Names under .invalid never resolve, so an attempt to connect would end in a
                // lookup error. Result 1 shows that the plain http address is turned down before
                // that.
                url = QStringLiteral("http://updates.invalid/install.sh");
                break;
            case DownloadFailure::Status404:
                ASSERT_TRUE(standin->failNext(1, 404));
                break;
            case DownloadFailure::Status500:
                ASSERT_TRUE(standin->failNext(1, 500));
                break;
            case DownloadFailure::Status503:
                ASSERT_TRUE(standin->failNext(1, 503));
                break;
            case DownloadFailure::Unreachable:
                url = QStringLiteral("https://127.0.0.1:%1/install.sh").arg(unusedLoopbackPort());
                break;
            case DownloadFailure::None:
                break;
        }
        install(url, size, sum);
        ASSERT_TRUE(waitForBox());
        EXPECT_EQ(boxes->texts(), QStringList{c.box});
        // The stored version tells the two groups apart: kept after a length or checksum failure,
        // emptied after a network failure.
        EXPECT_EQ(engine.store->lastUpdateVersion(), c.registryEmptied ? QString() : QStringLiteral("2.0"));
        // The window keeps its progress display; nothing was started.
        UpdateWindow* window = UpdateWindow::find();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->bar->isVisible());
        EXPECT_FALSE(window->InstallButton->isVisible());
        EXPECT_TRUE(launcher->started.isEmpty());
        EXPECT_EQ(launcher->quits, 0);
        // Ends this case's window and transfer, so the next install() works on a fresh one with
        // its buttons in their first state.
        closeOfferWindow();
    }
    // Looked at after all cases together: files that arrived with a wrong length or checksum must
    // not stay behind either.
    EXPECT_TRUE(QDir(QDir(dataHome.programFolder()).filePath("Updates")).entryList(QDir::Files).isEmpty());
}

TEST_F(FeedEndToEnd, ClosingTheWindowCancelsTheDownloadSilently) {
    engine.store->values[QStringLiteral("Quorvane/LastUpdateVersion")] = QStringLiteral("2.0");
    // The reply is held back for three seconds, which leaves time to close the window in the
    // middle of the transfer.
    ASSERT_TRUE(standin->stallNext(1, 3000));
    install(installerUrl(), installer.size(), md5Of(installer));
    // Closed once the request has gone out and the stand-in holds its reply.
    ASSERT_TRUE(testing_support::waitUntil(
        [] {
            const UpdateWindow* window = UpdateWindow::find();
            return window != nullptr && window->CURLForDownload != nullptr &&
                   window->CURLForDownload->DebugData.contains("GET /feed/install.sh");
        },
        kDeadlineMs));
    closeOfferWindow();
    const QString transcript = QDir(config_.path()).filePath(QStringLiteral("Updater.log"));
    // A cancelled transfer writes the transcript as well, which gives the test something to wait
    // for although no box appears.
    ASSERT_TRUE(testing_support::waitUntil([&] { return QFile::exists(transcript); }, kDeadlineMs));
    ASSERT_TRUE(testing_support::waitUntil(
        [] { return feedupdater::TransferDriver::instance().runningCount() == 0; }, kDeadlineMs));
    EXPECT_TRUE(boxes->shown().empty());
    // Cancelling is not treated as a network failure: the stored version stays.
    EXPECT_EQ(engine.store->lastUpdateVersion(), QStringLiteral("2.0"));
    EXPECT_TRUE(launcher->started.isEmpty());
}

TEST_F(FeedEndToEnd, AClosedWindowNotYetDeletedStillEndsTheDownloadSilently) {
    engine.store->values[QStringLiteral("Quorvane/LastUpdateVersion")] = QStringLiteral("2.0");
    ASSERT_TRUE(standin->stallNext(1, 3000));
    install(installerUrl(), installer.size(), md5Of(installer));
    // Turns null when the window is destroyed, so the test can tell a closed window from a deleted
    // one without touching freed memory.
    const QPointer<UpdateWindow> window(UpdateWindow::find());
    bool keptUntilTheEnd = false;
    // Closed from inside an event handler that then runs a loop of its own,
    // as a modal box does: the window's deletion waits until that returns,
    // so the transfer ends while the closed window still exists.
    QTimer::singleShot(0, window.data(), [&] {
        window->close();
        QEventLoop nested;
        // Written by the poll on this thread and read by the watcher on its own, hence atomic.
        std::atomic<bool> ended{false};
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &nested, [&] {
            ended = feedupdater::TransferDriver::instance().runningCount() == 0;
            if (ended) nested.quit();
        });
        // Seldom: the watcher below takes this thread's looks for progress.
        poll.start(100);
        // Ends the loop should the transfer stop making progress short of
        // its end.
        std::thread watcher([&] {
            testing_support::holdUntil([&] { return ended.load(); });
            // The loop belongs to the main thread, so the watcher posts the quit to it instead of
            // calling it directly.
            QMetaObject::invokeMethod(&nested, &QEventLoop::quit, Qt::QueuedConnection);
        });
        nested.exec();
        // The watcher uses ended and nested by reference, so it must finish before they go out of
        // scope.
        watcher.join();
        // Records that the intended order really happened: the transfer had ended and the window
        // was still there. Without this the test could pass on the same path as the one before it.
        keptUntilTheEnd = !window.isNull() && feedupdater::TransferDriver::instance().runningCount() == 0;
    });
    // The wait runs the handler above and then the deletion. The handler uses locals of this test,
    // and the window can vanish only after it has returned, so they are still alive for it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.isNull(); }, kDeadlineMs));
    EXPECT_TRUE(keptUntilTheEnd);
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(engine.store->lastUpdateVersion(), QStringLiteral("2.0"));
    EXPECT_TRUE(launcher->started.isEmpty());
}

TEST_F(FeedEndToEnd, AnErrorPageLongerThanTheInstallerIsTheNetworkFailureItIs) {
    engine.store->values[QStringLiteral("Quorvane/LastUpdateVersion")] = QStringLiteral("2.0");
    // The error page is 4096 bytes longer than the announced installer, so it would overrun a cap
    // set by that length. The reply must still be reported as status 500, not as a wrong length.
    ASSERT_TRUE(standin->failNext(1, 500, QByteArray(installer.size() + 4096, 'x')));
    install(installerUrl(), installer.size(), md5Of(installer));
    ASSERT_TRUE(waitForBox());
    ASSERT_EQ(boxes->texts().size(), 1);
    const QString box = boxes->texts().front();
    // The number after "Result: " is left open; only the kind of failure and the status at the end
    // are fixed.
    EXPECT_TRUE(box.startsWith(QStringLiteral("Download failed with a network error.\n\nResult: ")))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith(QStringLiteral(" Response: 500\nInternal Server Error."))) << box.toStdString();
    EXPECT_EQ(engine.store->lastUpdateVersion(), QString());
    EXPECT_TRUE(launcher->started.isEmpty());
}

TEST_F(FeedEndToEnd, ASecondOfferWhileTheFirstNotesLoadShowsTheLatestNotes) {
    writeFile(site.filePath(QStringLiteral("feed/first.html")), "<p>First notes</p>");
    writeFile(site.filePath(QStringLiteral("feed/second.html")), "<p>Second notes</p>");
    // Holds the first notes back for 1.5 seconds, so that the second offer arrives while they are
    // loading.
    ASSERT_TRUE(standin->stallNext(1, 1500));
    UpdateWindow* window = UpdateWindow::instance();
    window->Init("2.0", standin->baseUrl() + "/feed/first.html", installerUrl(), installer.size(),
                 md5Of(installer), "Quorvane");
    // The stall applies to the next request, whichever that is. Waiting until the first fetch is
    // under way makes sure it does not hit the second notes.
    ASSERT_TRUE(testing_support::waitUntil([window] { return window->web->fetching(); }, kDeadlineMs));
    window->Init("2.1", standin->baseUrl() + "/feed/second.html", installerUrl(), installer.size(),
                 md5Of(installer), "Quorvane");
    // One page in all: had the first notes been shown as well, the count would go on to 2.
    ASSERT_TRUE(testing_support::waitUntil([window] { return window->web->pagesShown() == 1; }, kDeadlineMs));
    EXPECT_TRUE(window->web->toPlainText().contains(QStringLiteral("Second notes")))
        << window->web->toPlainText().toStdString();
    // No fetch is left, so the first notes cannot arrive late and replace the second.
    EXPECT_FALSE(window->web->fetching());
}

}  // namespace

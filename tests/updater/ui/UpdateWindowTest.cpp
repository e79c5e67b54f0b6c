// The update window on a real check: the stand-in signs and serves the
// update description and the archive over TLS, the checker opens the
// window, and the tests press its buttons.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "HeldWork.h"
#include "LoopbackSockets.h"
#include "ScopedVariable.h"
#include "ScriptedResponder.h"
#include "StandinUpdateSite.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "ThreadCpuTime.h"
#include "UpdateSigning.h"
#include "UpdateWindowStanding.h"
#include "UpdaterTestSupport.h"
#include "WindowWait.h"
#include "ZipFixtures.h"
#include "kits/NetworkPolicy.h"
#include "kits/QStringPrinter.h"
#include "updater/HTTPSocketAsync.h"
#include "updater/ModuleHelpers.h"
#include "updater/TarnLocale.h"
#include "updater/UpdateHandOver.h"
#include "updater/UpdateInitiater.h"
#include "updater/Versions.h"
#include "updater/ZipShell.h"
#include "updater/ui/TarnNotesView.h"
#include "updater/ui/TarnUpdateWindow.h"
#include "updater/ui/UpdateWindowInstall.h"

namespace {

using updater_tests::readFile;
using updater_tests::writeFile;

using updater_testing::StandinUpdateSite;
using updater_tests::ZipEntry;

// One limit is handed to the waits on the window's stage and on its opening and closing. They end
// as soon as their condition holds, so this is spent in full only by a test that is about to fail.
constexpr int kWaitMs = testing_support::kEventWaitMs;

// Hex digits of the digest, 32 characters for its 16 bytes, in the form offer() writes into the
// description's "Hash" member.
QByteArray md5(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// One entry of the update description.
struct Offer {
    QString version;
    // offer() writes @@BASE@@ into the JSON as it stands; nothing in this fixture replaces it.
    // Tests that run a server of their own give a full address with its port instead.
    QString url = QStringLiteral("@@BASE@@/releases/timer/App.zip");
    // Left empty, offer() fills in the digest of archive_ as it is at that moment, so setArchive()
    // has to come before offer(). A value given here is written unchecked, which is how the
    // "digest differs" case gets its mismatch.
    QByteArray hash;
    // Written without a leading comma, which offer() adds. The text lands beside
    // "LinuxBinary64bit", not inside it: "RequiresPayment":true becomes a member of the update
    // entry itself.
    QString extra;  // further members, JSON
};

// Runs one update check per offer() call against a site shared by the suite. A test sets the
// archive if the default will not do, calls offer() to publish a description and get the opened
// window, then presses the window's buttons through control() and waits for stages. The open
// window, the pending update, the quitter and the program's path are state of the whole process,
// so SetUp() sets them up and TearDown() puts them back for the next test.
class UpdateWindowTest : public ::testing::Test {
protected:
    // The site outlives the single tests, and each one overwrites its release files.
    // WindowLeftovers inherits this pair of functions, so that suite makes and deletes a site of
    // its own through the same pointer.
    static void SetUpTestSuite() { site_ = new StandinUpdateSite; }
    static void TearDownTestSuite() { delete site_; }

    void SetUp() override {
        ASSERT_TRUE(site_->standin().isRunning()) << site_->standin().errorText().toStdString();
        environment_ = std::make_unique<testing_support::ScopedStandinEnvironment>(site_->standin());
        // The window shows this version as "1.0d69", the text the label checks below expect. The
        // offers start at 1.1, so they count as newer.
        Tarn::SetAppVersion({1, 0, 0, 0, 69});
        program_ = QDir(programFolder_.path()).filePath(QStringLiteral("quorvane"));
        writeFile(program_, "old program");
        Tarn::SetExecutableFileForTesting(program_);
        Tarn::installUpdateWindow();
        // Counts requests to quit instead of ending the test process, so a test can look at the
        // pending update afterwards. The function holds this fixture's address, which is why
        // TearDown() must take it away again.
        TarnUpdateWindow::SetQuitter([this] { ++quits_; });
        // The default archive: one application folder with one executable file. Its file name has
        // to match the "ExecutableName" that offer() writes, or the update ends in an error as in
        // the "no such executable" case.
        setArchive({{QStringLiteral("Quorvane/"), ZipEntry::Folder},
                    {QStringLiteral("Quorvane/quorvane"), ZipEntry::File, "new program", 0755}});
    }
    // The window goes first, while the quitter, the program path and the checker it may use are
    // still in place. Closing a required update can ask to quit, and that request must still reach
    // this fixture's counter.
    void TearDown() override {
        if (TarnUpdateWindow* window = TarnUpdateWindow::openInstance()) {
            window->close();
            EXPECT_TRUE(testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; },
                                                   kWaitMs));
        }
        // The pending update belongs to the process, not to the window, so it would otherwise
        // still be there when the next test expects none.
        Tarn::CancelUpdate();
        TarnUpdateWindow::SetQuitter(nullptr);
        Tarn::SetExecutableFileForTesting({});
        // Both steps are needed: the fixture drops its own reference, and the list of running
        // checkers is emptied so that none from this test is found by the next.
        checker_.reset();
        Tarn::UpdateChecker::AsyncCheckers().clear();
        Tarn::setUpdateWindowHost(nullptr);
    }

    // Keeps the bytes as well as writing them, because offer() computes the digest from archive_.
    // The file name is fixed, so a call replaces the archive served before. A failed write ends
    // only this helper and marks the test failed; the caller goes on.
    void setArchive(const std::vector<ZipEntry>& entries,
                    updater_tests::ZipCompression compression = updater_tests::ZipCompression::Store) {
        archive_ = updater_tests::makeZip(entries, compression);
        ASSERT_TRUE(writeFile(sitePath("App.zip"), archive_));
    }
    static QString sitePath(const char* name) { return site_->releaseFile(QString::fromLatin1(name)); }

    // Serves the offers and runs a check that opens the window.
    TarnUpdateWindow* offer(const std::vector<Offer>& offers) {
        // Builds a JSON array by hand. The body is longer than its opening bracket only once an
        // entry is in it, so the comma comes before the second and later entries and never before
        // the first.
        QByteArray body = "[";
        for (const Offer& o : offers) {
            if (body.size() > 1) body += ',';
            // The four values go in with one arg() call, which replaces all the places in a single
            // pass; a percent sign and digit inside an address are therefore not taken for a place
            // to fill. %1 appears twice, so the notes name the same version as the entry.
            body += QStringLiteral(
                        R"({"AppName":"Quorvane","Version":"%1","Security Token":"t",)"
                        R"("ReleaseNotes":"<p>Notes of %1</p>",)"
                        R"("LinuxBinary64bit":{"URL":"%2","Hash":"%3","ExecutableName":"quorvane"}%4})")
                        .arg(o.version, o.url, QString::fromLatin1(o.hash.isEmpty() ? md5(archive_) : o.hash),
                             o.extra.isEmpty() ? QString() : QStringLiteral(",") + o.extra)
                        .toUtf8();
        }
        body += ']';
        EXPECT_TRUE(writeFile(sitePath("UpdateInformation.body.json"), body));
        checker_ = site_->checker(data_.path());
        // The call starts the check and the window opens later, from the event loop, hence the
        // wait. As this function returns a value it can only note a failure, not stop the test, so
        // callers must check the result for null before using it.
        checker_->ExecuteAsync();
        EXPECT_TRUE(
            testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() != nullptr; }, kWaitMs));
        return TarnUpdateWindow::openInstance();
    }

    template <typename T>
    static T* control(TarnUpdateWindow* window, const char* name) {
        // Looks a child up by type and object name, which makes those names part of what the
        // window promises to these tests. A renamed child, or one of another type, gives null, and
        // callers use the result directly.
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    static QString message(TarnUpdateWindow* window) {
        return control<QLabel>(window, "lblInstallMessage")->text();
    }
    static ::testing::AssertionResult waitForStage(TarnUpdateWindow* window, TarnUpdateWindow::Stage stage) {
        return updater_testing::waitForWindowStage(window, stage, kWaitMs);
    }
    QString unpackFolder() const {
        // The window unpacks beside the program file, not in the system's temporary folder. The
        // leftover tests therefore check this folder on its own, apart from what made() lists.
        return QDir(programFolder_.path()).filePath(QStringLiteral("Quorvane- decompressed"));
    }

    // Stands in for the user at message boxes: a test queues an answer before the press that
    // brings up the box, and reads afterwards what was shown. With no answer queued, the box
    // counts as cancelled.
    testing_support::ScopedScriptedResponder boxes;
    updater_testing::CheckerEnvironment env;
    std::shared_ptr<Tarn::UpdateChecker> checker_;
    QByteArray archive_;
    QString program_;
    QTemporaryDir programFolder_;
    QTemporaryDir data_;
    // Requests to quit since SetUp(), not real quits. Tests that cancel or skip an optional update
    // expect it to stay at 0.
    int quits_ = 0;

    static StandinUpdateSite* site_;

private:
    std::unique_ptr<testing_support::ScopedStandinEnvironment> environment_;
};

StandinUpdateSite* UpdateWindowTest::site_ = nullptr;

// The versions are chosen so that only a comparison by number passes. Served order is 1.2.0,
// 1.10.0, 1.3.0 and descending text order would be 1.3.0, 1.2.0, 1.10.0; by number 10 > 3 > 2
// gives 1.10.0, 1.3.0, 1.2.0.
TEST_F(UpdateWindowTest, SeveralUpdatesAreOfferedNewestFirstByVersionNumber) {
    TarnUpdateWindow* window =
        offer({{QStringLiteral("1.2.0")}, {QStringLiteral("1.10.0")}, {QStringLiteral("1.3.0")}});
    ASSERT_NE(window, nullptr);
    auto* rows = control<QComboBox>(window, "pumUpdates");
    ASSERT_EQ(rows->count(), 3);
    EXPECT_EQ(rows->itemText(0), QStringLiteral("1.10.0"));
    EXPECT_EQ(rows->itemText(1), QStringLiteral("1.3.0"));
    EXPECT_EQ(rows->itemText(2), QStringLiteral("1.2.0"));
    EXPECT_EQ(rows->currentIndex(), 0);
    EXPECT_FALSE(rows->isHidden());
    EXPECT_EQ(
        control<QLabel>(window, "lblSecondary")->text(),
        QStringLiteral("You have version 1.0d69 and there are multiple updates available. Install one?"));
    EXPECT_EQ(control<QLabel>(window, "lblMain")->text(),
              QStringLiteral("A new version of Quorvane is available!"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Update Available"));
    // The install button stands left of the cancel button once the window is open.
    EXPECT_LT(control<QPushButton>(window, "btnOK")->x(), control<QPushButton>(window, "btnCancel")->x());
}

TEST_F(UpdateWindowTest, OneUpdateHidesTheChoiceAndNamesBothVersions) {
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}});
    ASSERT_NE(window, nullptr);
    // isHidden() tells whether the control itself was hidden, which does not depend on its parents
    // being on screen.
    EXPECT_TRUE(control<QComboBox>(window, "pumUpdates")->isHidden());
    EXPECT_TRUE(control<QLabel>(window, "lblVersions")->isHidden());
    EXPECT_EQ(control<QLabel>(window, "lblSecondary")->text(),
              QStringLiteral("You have version 1.0d69. Would you like to install version 1.1?"));
}

TEST_F(UpdateWindowTest, InstallDownloadsVerifiesUnpacksAndHandsOverAtQuit) {
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}});
    ASSERT_NE(window, nullptr);
    // click() runs the button's handler before it returns, so the stage and the caption can be
    // checked right after it, with no wait.
    control<QPushButton>(window, "btnOK")->click();
    EXPECT_EQ(window->CurrentStage(), TarnUpdateWindow::Downloading);
    EXPECT_EQ(control<QPushButton>(window, "btnCancel")->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ReadyToInstall)) << message(window).toStdString();
    EXPECT_EQ(message(window), QStringLiteral("Ready to install"));
    // The doubled ampersand is Qt's way to write a plain one in a button's text; a single one
    // would mark a shortcut letter.
    EXPECT_EQ(control<QPushButton>(window, "btnOK")->text(), QStringLiteral("Quit && Install"));
    EXPECT_EQ(readFile(unpackFolder() + QStringLiteral("/Quorvane/quorvane")), "new program");
    // Unpacking alone hands nothing over. The update becomes pending only with the second press,
    // so a user who changes their mind at this stage installs nothing.
    EXPECT_EQ(Tarn::PendingUpdate(), nullptr);

    control<QPushButton>(window, "btnOK")->click();
    EXPECT_EQ(quits_, 1);
    ASSERT_NE(Tarn::PendingUpdate(), nullptr);
    EXPECT_EQ(Tarn::PendingUpdate()->ReplacementAppFolder, unpackFolder() + QStringLiteral("/Quorvane"));
    EXPECT_EQ(Tarn::PendingUpdate()->ReplacementExecutableName, QStringLiteral("quorvane"));
}

// Keys reach the window from whichever control has them.
TEST_F(UpdateWindowTest, ReturnPressesTheInstallButtonAndEscapeCancels) {
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}});
    ASSERT_NE(window, nullptr);
    auto* notes = control<QWidget>(window, "hvNotes");
    // The first key goes to the notes and not to the window, so it passes only if the window gets
    // keys from the control that has them. The second goes to the window itself and uses the
    // keypad's Enter, which Qt reports as a different key.
    QTest::keyClick(notes, Qt::Key_Return);
    EXPECT_EQ(window->CurrentStage(), TarnUpdateWindow::Downloading);
    ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ReadyToInstall)) << message(window).toStdString();
    QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);  // "Quit && Install"
    EXPECT_EQ(quits_, 1);
    // Clears the update handed over by the first half before the second half opens a new window
    // with its own offer.
    Tarn::CancelUpdate();
    window->close();
    ASSERT_TRUE(
        testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; }, kWaitMs));

    window = offer({{QStringLiteral("1.2")}});
    ASSERT_NE(window, nullptr);
    QTest::keyClick(control<QWidget>(window, "hvNotes"), Qt::Key_Escape);  // "Remind Me Later"
    EXPECT_EQ(window->CurrentStage(), TarnUpdateWindow::Cancelled);
    EXPECT_TRUE(
        testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; }, kWaitMs));
    // Still the one request from the first half: Escape on an optional update closes the window
    // without quitting.
    EXPECT_EQ(quits_, 1);
}

// The notes viewer takes Return for a link while it holds a selection; the
// install button is still what Return presses, and only while it can be:
// otherwise the key goes on to the notes, which follow the selected link.
// Escape with a selection presses the cancel button while it can be.
TEST_F(UpdateWindowTest, ReturnInSelectedNotesPressesTheInstallButtonOnlyWhenItCanBePressed) {
    const struct {
        const char* name;
        Qt::Key key;
        // Puts the two buttons into the state under test before the key is sent. These are plain
        // function pointers, so the lambdas in the table may not capture anything.
        void (*prepare)(QPushButton* install, QPushButton* cancel);
        int installPresses;
        int cancelPresses;
        int linksFollowed;
    } cases[] = {
        {"ShownAndEnabled", Qt::Key_Return, [](QPushButton*, QPushButton*) {}, 1, 0, 0},
        {"Disabled", Qt::Key_Return, [](QPushButton* install, QPushButton*) { install->setEnabled(false); },
         0, 0, 1},
        {"Hidden", Qt::Key_Return, [](QPushButton* install, QPushButton*) { install->hide(); }, 0, 0, 1},
        {"EscapeShownAndEnabled", Qt::Key_Escape, [](QPushButton*, QPushButton*) {}, 0, 1, 0},
        {"EscapeDisabled", Qt::Key_Escape,
         [](QPushButton*, QPushButton* cancel) { cancel->setEnabled(false); }, 0, 0, 0},
    };
    QList<QUrl> opened;
    // Followed links go into a local list instead of to a browser. The opener is shared by the
    // notes views and refers to that list, so it is taken away again at the end of the test.
    Tarn::TarnNotesView::SetBrowserOpener([&opened](const QUrl& url) { opened << url; });
    for (const auto& c : cases) {
        // A tracking pointer, because the key itself can end the window: in the Escape row the
        // cancel button is pressed, and the later close() must then be left out if the window is
        // already gone.
        QPointer<TarnUpdateWindow> window = offer({{QStringLiteral("1.1")}});
        ASSERT_NE(window, nullptr) << c.name;
        auto* notes = control<Tarn::TarnNotesView>(window, "hvNotes");
        auto* install = control<QPushButton>(window, "btnOK");
        auto* cancel = control<QPushButton>(window, "btnCancel");
        c.prepare(install, cancel);
        window->activateWindow();
        // The link can be followed by key only from a view that has the focus, and setFocus()
        // takes effect only in the active window, so activation is awaited first.
        ASSERT_TRUE(testing_support::waitForWindowActive(*window)) << c.name;
        // Replaces the offer's notes with a single link and selects it. This is the state in which
        // the viewer claims Return for itself, so the case shows who wins the key.
        notes->setHtml(QStringLiteral(R"(<a href="https://notes.invalid/more">More</a>)"));
        notes->setFocus();
        notes->selectAll();
        ASSERT_TRUE(notes->textCursor().hasSelection()) << c.name;
        // The spies start after the preparation, so they count only what the one key press causes.
        QSignalSpy installPressed(install, &QPushButton::clicked);
        QSignalSpy cancelPressed(cancel, &QPushButton::clicked);
        QSignalSpy linkFollowed(notes, &QTextBrowser::anchorClicked);
        QTest::keyClick(notes, c.key);
        EXPECT_EQ(installPressed.count(), c.installPresses) << c.name;
        EXPECT_EQ(cancelPressed.count(), c.cancelPresses) << c.name;
        EXPECT_EQ(linkFollowed.count(), c.linksFollowed) << c.name;
        Tarn::CancelUpdate();
        if (window) window->close();
        ASSERT_TRUE(
            testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; }, kWaitMs));
    }
    Tarn::TarnNotesView::SetBrowserOpener(nullptr);
}

// The application's folder comes fourth in the archive, after an underscored folder, a hidden file
// and another underscored folder. Taking simply the first item would pick one of those.
TEST_F(UpdateWindowTest, TheApplicationIsTheFirstItemThatIsNeitherHiddenNorUnderscored) {
    setArchive({{QStringLiteral("__MACOSX/Quorvane/._quorvane"), ZipEntry::File, "x"},
                {QStringLiteral(".DS_Store"), ZipEntry::File, "x"},
                {QStringLiteral("_x/readme.txt"), ZipEntry::File, "x"},
                {QStringLiteral("Quorvane/quorvane"), ZipEntry::File, "new program", 0755},
                {QStringLiteral("Quorvane/.DS_Store"), ZipEntry::File, "x"}});
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ReadyToInstall)) << message(window).toStdString();
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_NE(Tarn::PendingUpdate(), nullptr);
    EXPECT_EQ(Tarn::PendingUpdate()->ReplacementAppFolder, unpackFolder() + QStringLiteral("/Quorvane"));
    // The hidden file inside the application's folder was unpacked with it and is expected to be
    // deleted before the update is ready.
    EXPECT_FALSE(QFileInfo::exists(unpackFolder() + QStringLiteral("/Quorvane/.DS_Store")));
}

TEST_F(UpdateWindowTest, AnUpdateThatNeedsPaymentIsDownloadedOnlyAfterProceed) {
    // The empty third member leaves the digest to offer(), so the payment flag is the only thing
    // unusual about this update.
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1"),
                                       QStringLiteral("@@BASE@@/releases/timer/App.zip"),
                                       {},
                                       QStringLiteral(R"("RequiresPayment":true)")}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();  // unanswered: cancelled
    // Declining leaves the window where it was, with its button still usable, which is what lets
    // the second press below ask again.
    EXPECT_EQ(window->CurrentStage(), TarnUpdateWindow::ChoosingUpdate);
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].text,
              QStringLiteral("This update is not free and will require payment. Proceed anyway?"));
    EXPECT_EQ(boxes->shown()[0].captions.value(0), QStringLiteral("Proceed"));

    // Queued before the press, since the box is asked and answered while click() is still running.
    boxes->queueAnswer(platform::Answer::Action);
    control<QPushButton>(window, "btnOK")->click();
    EXPECT_EQ(window->CurrentStage(), TarnUpdateWindow::Downloading);
}

TEST_F(UpdateWindowTest, CancellingAReadiedUpdateInstallsNothingAndRemovesTheUnpackedFiles) {
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ReadyToInstall)) << message(window).toStdString();
    // Makes sure there is something to remove; without it the check for a missing folder at the
    // end would also pass if nothing had been unpacked.
    ASSERT_TRUE(QFileInfo::exists(unpackFolder()));
    control<QPushButton>(window, "btnCancel")->click();
    EXPECT_TRUE(
        testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; }, kWaitMs));
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(Tarn::PendingUpdate(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(unpackFolder()));
    EXPECT_FALSE(QFileInfo::exists(programFolder_.path() + QStringLiteral("/quorvane-tempfolder")));
}

// What the window shows when the download or its archive is not right.
TEST_F(UpdateWindowTest, FailedDownloadsShowTheirErrorAndNothingIsHandedOver) {
    // Each row breaks one thing and leaves the rest in order. Only the wrong digest has a message
    // of its own; a missing file and the three faulty archives share the general one. The last
    // archive's entry climbs two folders up, which from the unpack folder would lie outside the
    // program's folder.
    const struct {
        const char* what;
        Offer offer;
        std::vector<ZipEntry> archive;
        QString shown;
    } cases[] = {
        {"digest differs",
         {QStringLiteral("1.1"), QStringLiteral("@@BASE@@/releases/timer/App.zip"),
          "0123456789abcdef0123456789abcdef"},
         {},
         QStringLiteral("The downloaded file appears to be corrupted.")},
        {"not found",
         {QStringLiteral("1.1"), QStringLiteral("@@BASE@@/releases/timer/Missing.zip")},
         {},
         QStringLiteral("An error has occurred.")},
        {"only hidden items",
         {QStringLiteral("1.1")},
         {{QStringLiteral("_MACOSX/x"), ZipEntry::File, "x"},
          {QStringLiteral(".DS_Store"), ZipEntry::File, "x"}},
         QStringLiteral("An error has occurred.")},
        {"no such executable",
         {QStringLiteral("1.1")},
         {{QStringLiteral("Quorvane/other"), ZipEntry::File, "x"}},
         QStringLiteral("An error has occurred.")},
        {"escaping archive",
         {QStringLiteral("1.1")},
         {{QStringLiteral("../../escaped"), ZipEntry::File, "x"}},
         QStringLiteral("An error has occurred.")},
    };
    for (const auto& c : cases) {
        // A row without entries keeps the archive already being served, so its failure comes from
        // the digest or the address alone.
        if (!c.archive.empty()) setArchive(c.archive);
        TarnUpdateWindow* window = offer({c.offer});
        ASSERT_NE(window, nullptr) << c.what;
        control<QPushButton>(window, "btnOK")->click();
        ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ShowingError)) << c.what;
        EXPECT_EQ(message(window), c.shown) << c.what;
        EXPECT_EQ(control<QPushButton>(window, "btnCancel")->text(), QStringLiteral("Try Later")) << c.what;
        EXPECT_FALSE(control<QPushButton>(window, "btnOK")->isEnabled()) << c.what;
        control<QPushButton>(window, "btnCancel")->click();
        EXPECT_TRUE(
            testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; }, kWaitMs))
            << c.what;
        EXPECT_EQ(Tarn::PendingUpdate(), nullptr) << c.what;
        EXPECT_FALSE(QFileInfo::exists(unpackFolder())) << c.what;
        // Puts a good archive back after each row, so a faulty one does not carry over into a
        // later row that brings none.
        setArchive({{QStringLiteral("Quorvane/quorvane"), ZipEntry::File, "new program", 0755}});
    }
}

TEST_F(UpdateWindowTest, AnUnreachableServerShowsTheSocketErrorWithItsNumber) {
    // Nothing listens on this port, so the connection itself fails and no reply arrives. Only the
    // end of the message is compared: two spaces and the number in brackets.
    const int port = testing_support::unusedLoopbackPort();
    TarnUpdateWindow* window =
        offer({{QStringLiteral("1.1"), QStringLiteral("https://127.0.0.1:%1/App.zip").arg(port)}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ShowingError));
    EXPECT_TRUE(message(window).endsWith(QStringLiteral("  (7)"))) << message(window).toStdString();
}

TEST_F(UpdateWindowTest, ADownloadThatStallsTimesOut) {
    // The empty second argument means no byte of the file is sent before the stall; the later test
    // with "PK" covers a stall after data has begun to arrive.
    StallingDownloadServer stalling("/App.zip", {});
    const int port = stalling.start();
    TarnUpdateWindow* window =
        offer({{QStringLiteral("1.1"), QStringLiteral("http://127.0.0.1:%1/App.zip").arg(port)}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ShowingError));
    // Lets the server's held reply go once the window has given up by itself; releasing it earlier
    // would end the stall that is being tested.
    stalling.release();
    EXPECT_EQ(message(window), QStringLiteral("The operation has timed out."));
}

TEST_F(UpdateWindowTest, SkippingRecordsTheVersionAndShowsTheNextOne) {
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}, {QStringLiteral("1.2")}});
    ASSERT_NE(window, nullptr);
    // Acts on the selected row, which is the newest, so 1.2 is skipped first although it was
    // served second. The record keeps the order of skipping: 1.2 after this press, then 1.2 and
    // 1.1 after the next.
    control<QPushButton>(window, "btnSkipVersion")->click();
    EXPECT_EQ(checker_->IgnoreVersionsPref(), QStringList{QStringLiteral("1.2")});
    auto* rows = control<QComboBox>(window, "pumUpdates");
    ASSERT_EQ(rows->count(), 1);
    EXPECT_EQ(rows->itemText(0), QStringLiteral("1.1"));
    EXPECT_EQ(control<QLabel>(window, "lblSecondary")->text(),
              QStringLiteral("You have version 1.0d69. Would you like to install version 1.1?"));
    // Skipping the last remaining update leaves nothing to offer, so the window closes by itself.
    control<QPushButton>(window, "btnSkipVersion")->click();
    EXPECT_TRUE(
        testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; }, kWaitMs));
    EXPECT_EQ(checker_->IgnoreVersionsPref(), (QStringList{QStringLiteral("1.2"), QStringLiteral("1.1")}));
    EXPECT_EQ(quits_, 0);
}

TEST_F(UpdateWindowTest, ARequiredUpdateCannotBeSkippedAndCancellingItQuits) {
    // The running version 1.0d69 lies below the required 1.1. That turns both ways out: skipping
    // is refused with a message and records nothing, and cancelling asks the program to quit.
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1"),
                                       QStringLiteral("@@BASE@@/releases/timer/App.zip"),
                                       {},
                                       QStringLiteral(R"("MinimumRequiredVersion":"1.1")")}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnSkipVersion")->click();
    EXPECT_EQ(boxes->texts(),
              QStringList{QStringLiteral(
                  "You cannot skip versions until you have updated to version 1.1 or beyond.")});
    EXPECT_TRUE(checker_->IgnoreVersionsPref().isEmpty());
    control<QPushButton>(window, "btnCancel")->click();
    EXPECT_EQ(quits_, 1);
}

TEST_F(UpdateWindowTest, CancellingADownloadRemovesWhatTheWindowMade) {
    // The window's notes file and download folder go to the system's
    // temporary folder: a private one shows what is left.
    QTemporaryDir temporary;
    // Set before offer(), as the window takes its temporary folder from the environment when it
    // makes its files. The folder itself was made before the change, and the variable, declared
    // later, is restored before the folder is deleted.
    const testing_support::ScopedVariable privateTemporary("TMPDIR", QFile::encodeName(temporary.path()));
    StallingDownloadServer slow("/App.zip", "PK");
    const int port = slow.start();
    TarnUpdateWindow* window =
        offer({{QStringLiteral("1.1"), QStringLiteral("http://127.0.0.1:%1/App.zip").arg(port)}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return control<QProgressBar>(window, "pbProgress")->isVisible(); }, kWaitMs));
    const auto made = [&] {
        return QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    // Shows that the download folder exists by now; otherwise an empty folder at the end would
    // prove nothing.
    ASSERT_EQ(made().filter(QStringLiteral("Tarn-")).size(), 1) << made().join(' ').toStdString();
    // Cancelled while the server still holds the reply, so the clean-up has to work on an
    // unfinished transfer. The server is released only afterwards.
    control<QPushButton>(window, "btnCancel")->click();
    slow.release();
    EXPECT_TRUE(
        testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; }, kWaitMs));
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(Tarn::PendingUpdate(), nullptr);
    EXPECT_TRUE(made().isEmpty()) << made().join(' ').toStdString();
}

TEST_F(UpdateWindowTest, ADownloadThatStallsAfterItsFirstBytesTimesOut) {
    StallingDownloadServer stalling("/App.zip", "PK");
    const int port = stalling.start();
    TarnUpdateWindow* window =
        offer({{QStringLiteral("1.1"), QStringLiteral("http://127.0.0.1:%1/App.zip").arg(port)}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();
    // Well before the socket's own idle limit.
    const bool stopped = waitForStage(window, TarnUpdateWindow::ShowingError);
    stalling.release();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(message(window), QStringLiteral("The operation has timed out."));
}

TEST_F(UpdateWindowTest, AnEndlessDownloadStopsAtTheCap) {
    QTemporaryDir temporary;
    const testing_support::ScopedVariable privateTemporary("TMPDIR", QFile::encodeName(temporary.path()));
    TestHttpServer endless;
    endless.server().Get("/App.zip", [&](const httplib::Request&, httplib::Response& response) {
        // The provider never reports that it is done, so the reply has no end and, being chunked,
        // announces no length. It stops only when a write fails, after the window has dropped the
        // connection; returning that result is what ends the server's loop.
        response.set_chunked_content_provider("application/zip", [&](size_t, httplib::DataSink& sink) {
            const std::string block(64 * 1024, 'z');
            return sink.write(block.data(), block.size());
        });
    });
    const int port = endless.start();
    TarnUpdateWindow* window =
        offer({{QStringLiteral("1.1"), QStringLiteral("http://127.0.0.1:%1/App.zip").arg(port)}});
    ASSERT_NE(window, nullptr);
    auto* socket = window->findChild<Tarn::HTTPSocketAsync*>(QStringLiteral("hsSocket"));
    // Checks the limit the window really uses before the test lowers it; otherwise nothing here
    // would show that the window applies the policy.
    EXPECT_EQ(socket->LargestReplyBytes(), kits::NetworkPolicy::kLargestDownloadBytes);
    constexpr qint64 cap = 2 * 1024 * 1024;  // the policy's, made small enough to reach in a test
    // Lowered before the press, so the transfer runs under it from its first byte. 2 * 1024 * 1024
    // is the 2097152 named in the expected message.
    socket->SetLargestReplyBytes(cap);
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ShowingError));
    EXPECT_TRUE(message(window).startsWith(QStringLiteral("The reply is larger than 2097152 bytes")))
        << message(window).toStdString();
    // The window is still open and may still have its partial file. None may be larger than the
    // cap, which shows that the excess was stopped and not first written to disk.
    QDirIterator files(temporary.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) EXPECT_LE(QFileInfo(files.next()).size(), cap);
}

TEST_F(UpdateWindowTest, AnArchivePastTheLimitsIsRefusedAndLeavesNothing) {
    // 32 MiB of zeros deflate to some tens of kilobytes, so the download and its digest are in
    // order and the refusal comes from the unpacking. A stored entry of 48 MiB is expected to
    // unpack in the hashing test below, so size alone is not what is refused.
    setArchive({{QStringLiteral("Quorvane/quorvane"), ZipEntry::File, "new program", 0755},
                {QStringLiteral("Quorvane/zeros"), ZipEntry::File, QByteArray(32 * 1024 * 1024, '\0')}},
               updater_tests::ZipCompression::Deflate);
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ShowingError));
    EXPECT_EQ(message(window), QStringLiteral("An error has occurred."));
    EXPECT_FALSE(QFileInfo::exists(unpackFolder()));
    EXPECT_EQ(Tarn::PendingUpdate(), nullptr);
}

// The main thread's processor time when an object last took a queued call:
// the socket takes each progress report and its finished transfer as one,
// so when it says the file is received this is when that call began.
// Other events (a child added, say) are not calls and leave it be.
class LastQueuedCallClock : public QObject {
public:
    // Qt asks filters before the object handles the event, so the time is taken before the queued
    // call starts its work. The filter must live in the same thread as the watched object and is
    // dropped when this object is destroyed.
    explicit LastQueuedCallClock(QObject& watched) { watched.installEventFilter(this); }
    // Processor time of the thread, not time on the clock, so waiting or being pushed aside by
    // other programs adds nothing. It stays 0 until the first queued call.
    qint64 ns = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ns = testing_support::threadCpuNs();
        // Passes the event on. Returning true would swallow it, and the socket would never get to
        // finish its transfer.
        return false;
    }
};

// The download's digest is computed off the main thread: the window's
// handler of the received file returns at once, however large the file,
// and the update goes on to be unpacked when the digest matches.
TEST_F(UpdateWindowTest, TheDownloadIsHashedOffTheMainThread) {
    // Large enough that hashing it costs the main thread many times what
    // starting background work does, which under ThreadSanitizer on a busy
    // machine comes to a quarter of what a 24 MB file's hash costs.
    QByteArray noise(48 << 20, Qt::Uninitialized);
    quint32 seed = 7;
    // A simple generator with a fixed seed, so each run gets the same bytes. The 32-bit product
    // wraps around by design and the top eight bits are taken: from 7 the first step gives
    // 1025555898, whose top byte is 61.
    for (char& byte : noise) byte = char((seed = seed * 1664525u + 1013904223u) >> 24);
    setArchive({{QStringLiteral("Quorvane/quorvane"), ZipEntry::File, "new program", 0755},
                {QStringLiteral("Quorvane/data"), ZipEntry::File, noise}});
    // What hashing this file costs the thread that does it, measured just
    // before the download and just after, as a busy machine slows both.
    const QString copy = QDir(data_.path()).filePath(QStringLiteral("copy.zip"));
    ASSERT_TRUE(writeFile(copy, archive_));
    // Hashes a copy of the served archive with the updater's own function, so both sides of the
    // comparison do the same work. The result is thread time, which leaves out waiting for the
    // disk.
    const auto hashNs = [&] {
        const qint64 hashStart = testing_support::threadCpuNs();
        EXPECT_FALSE(Tarn::HashOfFile(copy).isEmpty());
        return testing_support::threadCpuNs() - hashStart;
    };
    const qint64 hashBeforeNs = hashNs();

    TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}});
    ASSERT_NE(window, nullptr);
    auto* socket = window->findChild<Tarn::HTTPSocketAsync*>(QStringLiteral("hsSocket"));
    ASSERT_NE(socket, nullptr);
    // The server reads this large file whole before its first byte, which on
    // two busy cores under a sanitizer can pass the window's 5 s stall limit
    // and the socket's 30 s idle limit too; what is measured here is the
    // hand-over, not those limits.
    constexpr int firstByteLimitMs = 120000;
    auto* stallTimer = window->findChild<QTimer*>(QStringLiteral("tmrTimeout"));
    ASSERT_NE(stallTimer, nullptr);
    stallTimer->setInterval(firstByteLimitMs);
    socket->SetIdleTimeoutMs(firstByteLimitMs);
    // From the socket taking its finished transfer to just after the
    // window's own handler of the file: what painting and progress reports
    // cost the main thread before then is no part of the handing over.
    const LastQueuedCallClock socketCall(*socket);
    qint64 deliveredNs = 0;
    qint64 receivedNs = 0;
    QString messageWhenReceived;
    // Qt calls slots in the order they were connected, and the window connected its own when it
    // was set up. This one therefore runs just after the window's handler has returned, which is
    // the end of the span being measured.
    QObject::connect(socket, &Tarn::HTTPSocketAsync::FileReceived, [&] {
        receivedNs = testing_support::threadCpuNs();
        // Copied now, because the next queued call to the socket would overwrite it.
        deliveredNs = socketCall.ns;
        messageWhenReceived = message(window);
    });
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_TRUE(waitForStage(window, TarnUpdateWindow::ReadyToInstall)) << message(window).toStdString();
    // Shows that the signal came at all. Without it both times would be 0, their difference would
    // be 0, and the limit below would be met by a download that was never measured.
    ASSERT_GT(receivedNs, 0);
    // The digest comes back through the event loop, so when the window's
    // handler has returned the file cannot have gone on to be unpacked.
    EXPECT_NE(messageWhenReceived, TarnLocale::kProcessingFileMessage());
    const qint64 hashCpuNs = (hashBeforeNs + hashNs()) / 2;
    const qint64 handingOverNs = receivedNs - deliveredNs;
    RecordProperty("handing_over_us", std::to_string(handingOverNs / 1000));
    RecordProperty("hash_us", std::to_string(hashCpuNs / 1000));
    // Half the cost of hashing tells the two designs apart with room for noise. If hashing takes
    // 100 ms, a handler that hashes the file itself needs at least about that, while one that only
    // starts background work must stay under 50 ms.
    EXPECT_LT(handingOverNs, hashCpuNs / 2)
        << "the received file's handler took " << handingOverNs / 1000000
        << " ms of main-thread time; hashing the file takes " << hashCpuNs / 1000000 << " ms";
    EXPECT_EQ(readFile(unpackFolder() + QStringLiteral("/Quorvane/data")), noise);
}

// The unpacked tree's ".DS_Store" files are deleted with the unpacking,
// off the main thread, so the window keeps answering meanwhile: Escape
// during that walk cancels at once and takes the unpacked files away.
TEST_F(UpdateWindowTest, TheUnpackedTreeIsCleanedInTheBackgroundAndEscapeStopsIt) {
    setArchive({{QStringLiteral("Quorvane/quorvane"), ZipEntry::File, "new program", 0755},
                {QStringLiteral("Quorvane/.DS_Store"), ZipEntry::File, "x"},
                {QStringLiteral("Quorvane/res/.ds_store"), ZipEntry::File, "x"},
                {QStringLiteral("Quorvane/res/keep"), ZipEntry::File, "x"}});
    TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}});
    ASSERT_NE(window, nullptr);
    auto* zipper = window->findChild<Tarn::ZipShell*>(QStringLiteral("shZipper"));
    ASSERT_NE(zipper, nullptr);
    // The window's own step is taken out first, so that the replacement below can run it and then
    // hold. It has to be set, as calling an empty function would throw.
    const Tarn::ZipShell::AfterUnpacking cleanUp = zipper->AfterUnpackingStep();
    ASSERT_TRUE(cleanUp);
    // The window's own step, then held as a long walk would hold it.
    std::atomic<bool> offTheMainThread{false};
    std::atomic<bool> cleaned{false};
    std::atomic<bool> walking{false};
    std::atomic<bool> heldToTheEnd{false};
    const QString tree = unpackFolder() + QStringLiteral("/Quorvane");
    zipper->SetAfterUnpacking(
        [&](const QString& folder, const platform::BackgroundWork::CancelFlag& cancelled) {
            offTheMainThread = QThread::currentThread() != QCoreApplication::instance()->thread();
            cleanUp(folder, cancelled);
            // Two spellings of the name, one of them a folder deeper, show that the walk ignores
            // case and goes into subfolders; the ordinary file beside the second must survive it.
            cleaned = !QFileInfo::exists(tree + QStringLiteral("/.DS_Store")) &&
                      !QFileInfo::exists(tree + QStringLiteral("/res/.ds_store")) &&
                      QFileInfo::exists(tree + QStringLiteral("/res/keep"));
            // Set last, after the two results above, so that once the main thread sees it those
            // are final.
            walking = true;
            // Holds until the window cancels the work or the hold's own limit runs out. True
            // therefore means that no cancel arrived while the step was waiting.
            heldToTheEnd = !testing_support::holdUntil([&] { return cancelled.load(); });
        });
    control<QPushButton>(window, "btnOK")->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return walking.load(); }, kWaitMs));
    EXPECT_TRUE(offTheMainThread);
    EXPECT_TRUE(cleaned);
    // Unpacking and cleaning still count as the download stage, so Escape here means "Stop" and
    // not turning down a readied update.
    EXPECT_EQ(window->CurrentStage(), TarnUpdateWindow::Downloading);

    QTest::keyClick(control<QWidget>(window, "hvNotes"), Qt::Key_Escape);  // "Stop"
    EXPECT_FALSE(heldToTheEnd);  // answered without waiting for the walk to end by itself
    EXPECT_EQ(window->CurrentStage(), TarnUpdateWindow::Cancelled);
    EXPECT_TRUE(
        testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; }, kWaitMs));
    EXPECT_FALSE(QFileInfo::exists(unpackFolder()));
    EXPECT_EQ(Tarn::PendingUpdate(), nullptr);
    EXPECT_EQ(quits_, 0);
}

// What the window made goes with it, however it goes, but for the update
// handed to the installer.
class WindowLeftovers : public UpdateWindowTest {
protected:
    // The variable is changed only after the base has set up, and the fixture's own folders were
    // made earlier still. What made() lists is then only what came into being during the test.
    void SetUp() override {
        UpdateWindowTest::SetUp();
        privateTemporary_ =
            std::make_unique<testing_support::ScopedVariable>("TMPDIR", QFile::encodeName(temporary_.path()));
    }
    void TearDown() override {
        // The reverse order of SetUp(): the base closes a window still open, and that has to
        // happen while the private folder is in force.
        UpdateWindowTest::TearDown();
        privateTemporary_.reset();
    }
    QStringList made() const {
        // Hidden entries count too, so a leftover whose name starts with a dot is not missed.
        return QDir(temporary_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Takes an update as far as "Quit && Install" without pressing it. Null means that no window
    // opened. A failed wait is only noted and the window still returned, since a function with a
    // result cannot use the fatal checks.
    TarnUpdateWindow* readied() {
        TarnUpdateWindow* window = offer({{QStringLiteral("1.1")}});
        if (window == nullptr) return nullptr;
        control<QPushButton>(window, "btnOK")->click();
        EXPECT_TRUE(waitForStage(window, TarnUpdateWindow::ReadyToInstall)) << message(window).toStdString();
        EXPECT_EQ(made().filter(QStringLiteral("Tarn-")).size(), 1) << made().join(' ').toStdString();
        return window;
    }

    QTemporaryDir temporary_;
    // Declared after the folder it points to, so it is destroyed first and the variable never
    // names a folder already deleted.
    std::unique_ptr<testing_support::ScopedVariable> privateTemporary_;
};

TEST_F(WindowLeftovers, ClosingTheWindowDuringADownloadRemovesItsFolder) {
    StallingDownloadServer slow("/App.zip", "PK");
    const int port = slow.start();
    TarnUpdateWindow* window =
        offer({{QStringLiteral("1.1"), QStringLiteral("http://127.0.0.1:%1/App.zip").arg(port)}});
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();
    // No wait is needed: the folder is made while the press is being handled. The window is then
    // closed directly, without the cancel button, to show that the clean-up does not depend on
    // that button.
    ASSERT_EQ(made().filter(QStringLiteral("Tarn-")).size(), 1) << made().join(' ').toStdString();
    window->close();
    slow.release();
    EXPECT_TRUE(
        testing_support::waitUntil([] { return TarnUpdateWindow::openInstance() == nullptr; }, kWaitMs));
    EXPECT_TRUE(made().isEmpty()) << made().join(' ').toStdString();
}

TEST_F(WindowLeftovers, QuittingWithoutInstallingRemovesTheUnpackedUpdate) {
    TarnUpdateWindow* window = readied();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QFileInfo::exists(unpackFolder()));
    // The program quits without closing its windows first.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_FALSE(QFileInfo::exists(unpackFolder()));
    EXPECT_TRUE(made().isEmpty()) << made().join(' ').toStdString();
}

TEST_F(WindowLeftovers, AnInstallKeepsOnlyTheUnpackedUpdateForTheInstaller) {
    TarnUpdateWindow* window = readied();
    ASSERT_NE(window, nullptr);
    control<QPushButton>(window, "btnOK")->click();  // "Quit && Install"; the test's quit does nothing
    ASSERT_NE(Tarn::PendingUpdate(), nullptr);
    // The press above only raised the counter, so the real quit is run here. The unpacked update
    // must outlast it for the installer, while the download in the temporary folder must not.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_TRUE(QFileInfo::exists(unpackFolder() + QStringLiteral("/Quorvane/quorvane")));
    EXPECT_TRUE(made().isEmpty()) << made().join(' ').toStdString();
}

}  // namespace

// Only how the one window is kept, without a check.
TEST(TheOneUpdateWindow, IsReusedWhileOpenAndMadeAnewOnceClosed) {
    // instance() makes and shows the window when there is none, whereas openInstance() only looks
    // and may give null. Neither caller owns the window: it deletes itself after being closed.
    TarnUpdateWindow* first = TarnUpdateWindow::instance();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(TarnUpdateWindow::openInstance(), first);
    const QSize opened = first->size();
    EXPECT_EQ(TarnUpdateWindow::instance(), first);
    EXPECT_EQ(first->size(), opened);  // its open steps ran only once
    const QPointer<TarnUpdateWindow> closing(first);
    first->close();
    ASSERT_FALSE(closing.isNull());  // its deletion is still pending
    // A closed window no longer counts as the open one, although the object still exists until its
    // deletion is carried out.
    EXPECT_EQ(TarnUpdateWindow::openInstance(), nullptr);
    TarnUpdateWindow* second = TarnUpdateWindow::instance();
    // The first window is still in memory here, so the second cannot have been given its address
    // and the comparison means what it says.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isVisible());
    second->close();
    // No event loop runs in this test, so the pending deletions are delivered by hand. This
    // destroys both closed windows, after which the tracking pointer has become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(TarnUpdateWindow::openInstance(), nullptr);
}

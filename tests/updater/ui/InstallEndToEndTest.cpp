// The whole update road with a real executable: a small program standing in
// for ours is installed in a temporary folder, the stand-in offers a changed
// copy in a signed update, the window downloads and readies it, and
// releasing the handed-over installer (what the program's close event does)
// really replaces the installed file and starts the new program.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <string>

#include "EventWait.h"
#include "ScriptedResponder.h"
#include "StandinUpdateSite.h"
#include "TempDataHome.h"
#include "TestFiles.h"
#include "UpdateWindowStanding.h"
#include "UpdaterTestSupport.h"
#include "ZipFixtures.h"
#include "kits/QStringPrinter.h"
#include "updater/ModuleHelpers.h"
#include "updater/UpdateHandOver.h"
#include "updater/UpdateInitiater.h"
#include "updater/Versions.h"
#include "updater/ui/TarnUpdateWindow.h"
#include "updater/ui/UpdateWindowInstall.h"

namespace {

using updater_tests::readFile;
using updater_tests::writeFile;

using updater_tests::ZipEntry;

using testing_support::kEventWaitMs;
using testing_support::kProcessWaitMs;

// A running process started from path, with its arguments. A process in
// the middle of execve already shows the new file as its executable while
// its command line is still empty: it has not started yet.
struct Started {
    qint64 pid = 0;
    QStringList arguments;
};

std::optional<Started> processRunning(const QString& path) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != path) continue;
        const QByteArray commandLine = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.isEmpty()) continue;
        const QList<QByteArray> words = commandLine.split('\0');
        Started started{pid, {}};
        for (qsizetype i = 1; i < words.size(); ++i)
            if (!words[i].isEmpty()) started.arguments << QString::fromUtf8(words[i]);
        return started;
    }
    return std::nullopt;
}

// Every process whose command line names path, with its state and the file
// it runs: a program started from another path than expected shows here.
std::string processesNaming(const QString& path) {
    std::string text;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(path.toUtf8()))
            continue;
        text += testing_support::processState(pid) + " runs \"" +
                QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().toStdString() + "\"; ";
    }
    return text;
}

class InstallEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site_.standin().isRunning()) << site_.standin().errorText().toStdString();
        environment_ = std::make_unique<testing_support::ScopedStandinEnvironment>(site_.standin());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Tarn::SetAppVersion({1, 0, 0, 0, 69});
        builtProgram_ = readFile(QStringLiteral(QUORVANE_INSTALLED_STANDIN));
        ASSERT_FALSE(builtProgram_.isEmpty());
        installed_ = QDir(install_.path()).filePath(QStringLiteral("quorvane"));
        ASSERT_TRUE(writeFile(installed_, builtProgram_, true));
        ASSERT_TRUE(writeFile(QDir(install_.path()).filePath(QStringLiteral("data.txt")), "old data"));
        Tarn::SetExecutableFileForTesting(installed_);
        Tarn::UpdateInitiater::SetProcessToWaitFor(updater_tests::endedProcessId());
        Tarn::installUpdateWindow();
        TarnUpdateWindow::SetQuitter([] {});
    }
    void TearDown() override {
        if (const auto started = processRunning(installed_)) ::kill(pid_t(started->pid), SIGKILL);
        if (TarnUpdateWindow* window = TarnUpdateWindow::openInstance()) window->close();
        Tarn::CancelUpdate();
        TarnUpdateWindow::SetQuitter(nullptr);
        Tarn::UpdateInitiater::SetProcessToWaitFor(0);
        Tarn::SetExecutableFileForTesting({});
        checker_.reset();
        Tarn::UpdateChecker::AsyncCheckers().clear();
        Tarn::setUpdateWindowHost(nullptr);
    }

    // Offers the archive as version 1.1, downloads it through the window
    // and presses "Quit & Install"; the program's close event follows.
    void updateTo(const QByteArray& archive) {
        ASSERT_TRUE(writeFile(site_.releaseFile(QStringLiteral("App.zip")), archive));
        const QByteArray hash = QCryptographicHash::hash(archive, QCryptographicHash::Md5).toHex();
        ASSERT_TRUE(writeFile(
            site_.releaseFile(QStringLiteral("UpdateInformation.body.json")),
            R"([{"AppName":"Quorvane","Version":"1.1","Security Token":"t","ReleaseNotes":"<p>New</p>",)"
            R"("LinuxBinary64bit":{"URL":"@@BASE@@/releases/timer/App.zip","Hash":")" +
                hash + R"(","ExecutableName":"quorvane"}}])"));
        checker_ = site_.checker(data_.path());
        checker_->ExecuteAsync();
        ASSERT_TRUE(testing_support::waitFor(
            "the update window", [] { return TarnUpdateWindow::openInstance() != nullptr; }, kEventWaitMs,
            [this] { return "the check's result is " + std::to_string(int(checker_->Result())); }));
        TarnUpdateWindow* window = TarnUpdateWindow::openInstance();
        auto* install = window->findChild<QPushButton*>(QStringLiteral("btnOK"));
        install->click();
        // Download, digest check and unpacking of a small archive.
        ASSERT_TRUE(
            updater_testing::waitForWindowStage(window, TarnUpdateWindow::ReadyToInstall, kEventWaitMs));
        install->click();
        ASSERT_NE(Tarn::PendingUpdate(), nullptr);
        Tarn::ReleasePendingUpdate();
    }

    // The installer waits, copies and starts a program: a process's work.
    ::testing::AssertionResult newProgramStarts(std::optional<Started>& started) const {
        return testing_support::waitFor(
            "the installer to start the program",
            [&] { return (started = processRunning(installed_)).has_value(); }, kProcessWaitMs,
            [this] {
                return updater_tests::installerStanding(installed_) + "; " + processesNaming(installed_) +
                       "the program's record: \"" +
                       readFile(installed_ + QStringLiteral(" record.txt")).trimmed().toStdString() + '"';
            });
    }

    QStringList leftovers() const { return updater_tests::installLeftovers(install_.path()); }

    testing_support::TempDataHome home_;
    updater_testing::StandinUpdateSite site_;
    testing_support::ScopedScriptedResponder boxes;
    updater_testing::CheckerEnvironment env;
    std::shared_ptr<Tarn::UpdateChecker> checker_;
    QTemporaryDir install_;
    QTemporaryDir data_;
    QString installed_;
    QByteArray builtProgram_;

private:
    std::unique_ptr<testing_support::ScopedStandinEnvironment> environment_;
};

TEST_F(InstallEndToEnd, QuittingWithAReadiedUpdateReplacesTheProgramAndStartsTheNewOne) {
    const QByteArray changed = builtProgram_ + QByteArray("\nchanged by the update test\n");
    ASSERT_NO_FATAL_FAILURE(updateTo(
        updater_tests::makeZip({{QStringLiteral("Quorvane/quorvane"), ZipEntry::File, changed, 0755},
                                {QStringLiteral("Quorvane/data.txt"), ZipEntry::File, "new data"}})));
    std::optional<Started> started;
    ASSERT_TRUE(newProgramStarts(started));
    EXPECT_EQ(started->arguments,
              (QStringList{QStringLiteral("--tarn-success"), QStringLiteral("1.0d69_64-bit")}));
    EXPECT_EQ(readFile(installed_), changed);
    EXPECT_EQ(readFile(QDir(install_.path()).filePath(QStringLiteral("data.txt"))), "new data");
    EXPECT_TRUE(readFile(installed_ + QStringLiteral(" Update Log.txt")).contains("Launching new app"));
    EXPECT_TRUE(testing_support::waitFor(
        "the installer to remove what it left", [&] { return leftovers().isEmpty(); }, kProcessWaitMs,
        [&] {
            return "left: " + leftovers().join(' ').toStdString() + "; " +
                   updater_tests::installerStanding(installed_);
        }));
}

TEST_F(InstallEndToEnd, AFailedCopyRestoresTheOldProgramAndStartsIt) {
    const QByteArray changed = builtProgram_ + QByteArray("\nchanged by the update test\n");
    // A folder where the installed program has a file cannot be copied over it.
    ASSERT_NO_FATAL_FAILURE(
        updateTo(updater_tests::makeZip({{QStringLiteral("Quorvane/quorvane"), ZipEntry::File, changed, 0755},
                                         {QStringLiteral("Quorvane/data.txt/inner"), ZipEntry::File, "x"}})));
    std::optional<Started> started;
    ASSERT_TRUE(newProgramStarts(started));
    EXPECT_EQ(started->arguments, QStringList{QStringLiteral("--tarn-fail")});
    EXPECT_EQ(readFile(installed_), builtProgram_);
    EXPECT_EQ(readFile(QDir(install_.path()).filePath(QStringLiteral("data.txt"))), "old data");
    EXPECT_TRUE(readFile(installed_ + QStringLiteral(" Update Log.txt")).contains("Launching old app"));
}

}  // namespace

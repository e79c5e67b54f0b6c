/*
 * Runs the installer's script for real against a small fake installation, then checks the files on
 * disk, the program that was started and what the user was told. The old and the new program are
 * scripts that write their arguments to one shared marker file: the marker shows the options used,
 * and the program file's bytes show which version is in place. Releasing an UpdateInitiater that
 * has a replacement folder sets everything going. The script runs detached, so the tests poll for
 * its effects. The last test needs no installation and checks the file manifest and the version
 * text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "EventWait.h"
#include "ScriptedResponder.h"
#include "TestFiles.h"
#include "kits/QStringPrinter.h"
#include "platform/Dialogs.h"
#include "updater/ModuleHelpers.h"
#include "updater/UpdateInitiater.h"
#include "updater/Versions.h"

namespace {

using updater_tests::readFile;
using updater_tests::writeFile;

// A stand-in for a program: a shell script that records how it was started.
// The record appears whole (renamed into place), so a test that sees the
// file never reads it half written.
QByteArray fakeProgram(const QByteArray& version, const QString& marker) {
    // The version stands in a shell comment, so both programs behave alike but differ byte for
    // byte. printf puts a space after each argument, which is why the expected markers end in one:
    // "--tarn-fail" is recorded as "--tarn-fail ". The path sits in single quotes and so must not
    // hold one itself.
    const QByteArray path = marker.toUtf8();
    return "#!/bin/sh\n# " + version + "\nprintf '%s ' \"$@\" > '" + path + ".part' && mv '" + path +
           ".part' '" + path + "'\n";
}

// An installed program with one data file, and an unpacked new version
// beside it, as the update window leaves them.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The started program gets this version as its second argument, 1.0d69_64-bit.
        Tarn::SetAppVersion({1, 0, 0, 0, 69});
        program_ = dir_.filePath(QStringLiteral("install/quorvane"));
        ASSERT_TRUE(writeFile(program_, fakeProgram("old", marker()), true));
        ASSERT_TRUE(writeFile(dir_.filePath(QStringLiteral("install/data.txt")), "old data"));
        newFolder_ = dir_.filePath(QStringLiteral("install/Quorvane- decompressed/Quorvane"));
        ASSERT_TRUE(writeFile(newFolder_ + QStringLiteral("/quorvane"), fakeProgram("new", marker()), true));
        Tarn::SetExecutableFileForTesting(program_);
        // The program the script waits for has quit already.
        const qint64 gone = updater_tests::endedProcessId();
        // TearDown passes 0 to undo the setting, so a real ended process must have a positive id
        // here.
        ASSERT_GT(gone, 0);
        Tarn::UpdateInitiater::SetProcessToWaitFor(gone);
        // Notes the start and still performs it: tests that expect no install check that started_
        // is empty, while the others need the script to run.
        Tarn::UpdateInitiater::SetScriptStarter([this](const QString& program, const QStringList& arguments) {
            started_ << program;
            return QProcess::startDetached(program, arguments);
        });
    }
    void TearDown() override {
        Tarn::SetExecutableFileForTesting(QString());
        Tarn::UpdateInitiater::SetProcessToWaitFor(0);
        // The starter from SetUp captures this fixture. A plain one replaces it so that a later
        // install does not reach a destroyed object.
        Tarn::UpdateInitiater::SetScriptStarter([](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        });
    }

    // Lies outside the install folder, so the installer neither copies over it nor leaves it to be
    // counted among the leftovers.
    QString marker() const { return dir_.filePath(QStringLiteral("started-with")); }
    QString installed(const char* name) const {
        return dir_.filePath(QStringLiteral("install/")) + QString::fromLatin1(name);
    }
    QStringList leftovers() const {
        return updater_tests::installLeftovers(dir_.filePath(QStringLiteral("install")));
    }
    // The installer waits, copies and starts a program: a process's work.
    ::testing::AssertionResult programStarts() const {
        // A detached script hands back no exit code, so the marker file is the sign that it got as
        // far as starting a program.
        return testing_support::waitFor(
            "the installer to start the program", [&] { return QFile::exists(marker()); },
            testing_support::kProcessWaitMs, [&] { return updater_tests::installerStanding(program_); });
    }
    // The destructor is the trigger, so both fields must be set before the release. When this
    // returns, the script may still be running.
    void install() {
        auto initiater = std::make_unique<Tarn::UpdateInitiater>();
        initiater->ReplacementAppFolder = newFolder_;
        initiater->ReplacementExecutableName = QStringLiteral("quorvane");
        initiater.reset();  // releasing a readied installer installs
    }

    QTemporaryDir dir_;
    QString program_;
    QString newFolder_;
    QStringList started_;
    // Collects the texts of the messages shown, so a test can tell a silent outcome from a
    // reported one.
    testing_support::ScopedScriptedResponder responder_;
};

TEST_F(InstallerTest, ReleasingAReadiedInstallerReplacesTheProgramAndStartsTheNewOne) {
    ASSERT_TRUE(writeFile(newFolder_ + QStringLiteral("/data.txt"), "new data"));
    install();
    ASSERT_TRUE(programStarts());
    // The marker can appear while the installer still has files of its own to remove, so their
    // absence needs a second wait rather than an immediate check.
    ASSERT_TRUE(testing_support::waitFor(
        "the installer to remove what it left", [&] { return leftovers().isEmpty(); },
        testing_support::kProcessWaitMs,
        [&] {
            return "left: " + leftovers().join(',').toStdString() + "; " +
                   updater_tests::installerStanding(program_);
        }));
    EXPECT_EQ(readFile(marker()), "--tarn-success 1.0d69_64-bit ");
    EXPECT_EQ(readFile(program_), fakeProgram("new", marker()));
    EXPECT_EQ(readFile(installed("data.txt")), "new data");
    const QByteArray log = readFile(installed("quorvane Update Log.txt"));
    EXPECT_TRUE(log.contains("\"Launching new app\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("STARTED ON")) << log.toStdString();
    EXPECT_TRUE(responder_->texts().isEmpty());
}

TEST_F(InstallerTest, AFailedCopyRestoresTheOldProgramAndStartsIt) {
    // A folder where a file is installed cannot be copied over it.
    ASSERT_TRUE(writeFile(newFolder_ + QStringLiteral("/data.txt/inner"), "x"));
    // The new program file itself could be copied, so an installer that merely stopped at data.txt
    // would leave a mix of versions. The old bytes of both files show that the whole folder was
    // put back.
    install();
    ASSERT_TRUE(programStarts());
    EXPECT_EQ(readFile(marker()), "--tarn-fail ");
    EXPECT_EQ(readFile(program_), fakeProgram("old", marker()));
    EXPECT_EQ(readFile(installed("data.txt")), "old data");
    const QByteArray log = readFile(installed("quorvane Update Log.txt"));
    EXPECT_TRUE(log.contains("Attempting to restore old application")) << log.toStdString();
    EXPECT_TRUE(log.contains("\"Launching old app\"")) << log.toStdString();
}

TEST_F(InstallerTest, NothingHappensWithoutAReadiedFolderOrAfterCancel) {
    // The first round has no folder set; the second has one but is cancelled before the release. A
    // third initiater below names a folder that does not exist.
    for (const bool cancel : {false, true}) {
        auto initiater = std::make_unique<Tarn::UpdateInitiater>();
        if (cancel) {
            initiater->ReplacementAppFolder = newFolder_;
            initiater->Cancel();
        }
        initiater.reset();
    }
    auto gone = std::make_unique<Tarn::UpdateInitiater>();
    gone->ReplacementAppFolder = dir_.filePath(QStringLiteral("deleted-since"));
    gone.reset();
    EXPECT_TRUE(started_.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(program_ + QStringLiteral("-tempfolder")));
    EXPECT_TRUE(responder_->texts().isEmpty());
}

TEST_F(InstallerTest, AScriptThatCannotBeWrittenIsReportedOnceAndNothingStarts) {
    // Nothing can be created beside this executable, not even by root.
    Tarn::SetExecutableFileForTesting(QStringLiteral("/proc/self/no-folder/quorvane"));
    install();
    EXPECT_TRUE(started_.isEmpty());
    // ASSERT rather than EXPECT, because front() on an empty list is not allowed. Just the start
    // of the message is fixed.
    ASSERT_EQ(responder_->texts().size(), 1);
    EXPECT_TRUE(responder_->texts().front().startsWith(QStringLiteral("Could not complete update - ")))
        << responder_->texts().front().toStdString();
}

TEST(InstallerManifest, ListsEverythingButTheExecutableAndFinderFiles) {
    QTemporaryDir dir;
    for (const char* name : {"Quorvane", ".DS_Store", "libs", "read me.txt"})
        writeFile(dir.filePath(QString::fromLatin1(name)), "x");
    // The file is "Quorvane" and the name passed is "quorvane": the executable is left out
    // whatever its letter case. The list is sorted first because the test relies on no particular
    // order.
    QStringList manifest = Tarn::UpdateInitiater::GetManifest(dir.path(), QStringLiteral("quorvane"));
    manifest.sort();
    EXPECT_EQ(manifest, (QStringList{QStringLiteral("libs"), QStringLiteral("read me.txt")}));
    Tarn::SetAppVersion({1, 0, 0, 0, 69});
    EXPECT_EQ(Tarn::UpdateInitiater::GetAppVersionForScript(), QStringLiteral("1.0d69_64-bit"));
}

}  // namespace

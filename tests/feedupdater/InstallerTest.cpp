/*
 * Checks the road of an installer after an offer: the text shown when a download fails, the check
 * of length and MD5, writing the file into the update folder, and removing earlier installers.
 * Bytes reach the folder through writeInstaller in one call or through an InstallerDraft, which
 * collects pieces and gives them a final name only in place(). Both take the first free name of
 * install.exe, install1.exe and so on, and both refuse a folder that is a link. The tests use real
 * files, links, permission bits and child processes, so they need a Unix system.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "ChildProcesses.h"
#include "EventWait.h"
#include "FeedTestSupport.h"
#include "ScriptedResponder.h"
#include "TempDataHome.h"
#include "feedupdater/DownloadMessages.h"
#include "feedupdater/Installer.h"
#include "feedupdater/Offer.h"
#include "feedupdater/UpdaterEngine.h"

namespace {

using namespace feedupdater;

// The explanation for the HTTP status goes before the one for the transfer result: 7 with 503
// reads "Service Unavailable." and not "Failed to connect to server.". Codes without an
// explanation still get the heading and both numbers. An empty text, as for 42 with 200, means
// there is no failure message.
TEST(DownloadMessages, FailureTextByResultAndStatus) {
    const QString head = QStringLiteral("Download failed with a network error.\n\nResult: ");
    const struct {
        int result;
        long status;
        QString text;
    } cases[] = {
        {7, 0, head + "7 Response: 0\nFailed to connect to server."},
        {5, 0, head + "5 Response: 0\nFailed to find IP for proxy server."},
        {6, 0, head + "6 Response: 0\nFailed to find IP for update server."},
        {27, 0, head + "27 Response: 0\nOut of memory."},
        {0, 404, head + "0 Response: 404\nFile not found on server."},
        {0, 500, head + "0 Response: 500\nInternal Server Error."},
        {0, 503, head + "0 Response: 503\nService Unavailable."},
        {7, 503, head + "7 Response: 503\nService Unavailable."},
        {0, 206, head + "0 Response: 206\n"},
        {0, 304, head + "0 Response: 304\n"},
        {35, 0, head + "35 Response: 0\n"},
        {42, 200, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadFailureText(c.result, c.status), c.text) << c.result << ' ' << c.status;
}

// Each mismatch is tried with the other value correct, so the verdict names the check that failed.
// A length of 0 or an empty checksum does not mean "unknown" and is refused. Hex digits match in
// either case, but the checksum is not trimmed, so a trailing space fails.
TEST(Installer, LengthAndChecksumMustBothMatch) {
    const QByteArray bytes("#!/bin/sh\necho hi\n");
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    const qint64 n = bytes.size();
    EXPECT_EQ(checkInstaller(bytes, n, md5), InstallerVerdict::Ok);
    EXPECT_EQ(checkInstaller(bytes, n, md5.toUpper()), InstallerVerdict::Ok);
    EXPECT_EQ(checkInstaller(bytes, n + 1, md5), InstallerVerdict::WrongLength);
    EXPECT_EQ(checkInstaller(bytes, n - 1, md5), InstallerVerdict::WrongLength);
    EXPECT_EQ(checkInstaller(bytes, 0, md5), InstallerVerdict::WrongLength);
    EXPECT_EQ(checkInstaller(bytes, n, QString()), InstallerVerdict::WrongChecksum);
    EXPECT_EQ(checkInstaller(bytes, n, QString(32, '0')), InstallerVerdict::WrongChecksum);
    EXPECT_EQ(checkInstaller(bytes, n, md5 + ' '), InstallerVerdict::WrongChecksum);
}

// Valid lengths run from 1 to 536870912, which is 512 MiB. The text is read as a leading number
// and its fraction is cut off, so "250.9" and " 250 bytes" both give 250. Text without a number
// gives 0, and a number that does not fit gives -1, so neither passes the validity check.
TEST(Installer, AnnouncedLengthsAndTheirText) {
    const struct {
        const char* text;
        qint64 length;
        bool valid;
    } cases[] = {
        {"250", 250, true},
        {"", 0, false},
        {"0", 0, false},
        {"-5", -5, false},
        {"536870912", 536870912LL, true},  // the largest download of every road
        {"536870913", 536870913LL, false},
        {"2147483648", 2147483648LL, false},
        {"250.9", 250, true},
        {" 250 bytes", 250, true},
        {"9223372036854775807", -1, false},  // 2^63 as a double: out of range
        {"99999999999999999999999", -1, false},
        {"-99999999999999999999999", -1, false},
        {"abc", 0, false},
    };
    for (const auto& c : cases) {
        const qint64 length = lengthFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(length, c.length) << c.text;
        EXPECT_EQ(announcedLengthValid(length), c.valid) << c.text;
    }
}

// folder() only names a path and creates nothing. Tests that need the folder make it themselves,
// while linkFolderElsewhere relies on the path being still unused. The temporary directory removes
// everything at the end.
class InstallerFolder : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString folder() const { return temp.filePath(QStringLiteral("Updates")); }
    QString inFolder(const char* name) const { return QDir(folder()).filePath(QLatin1String(name)); }
    QString victim() const { return temp.filePath(QStringLiteral("victim")); }

    // A file "untouched" outside the folder, and a link to it planted at "install.exe".
    bool plantLinkToVictim() const {
        // The folder has to exist first, because symlink does not create missing parents.
        QDir().mkpath(folder());
        QFile file(victim());
        // The 9 is the length of "untouched"; a short write would spoil the later comparison.
        if (!file.open(QIODevice::WriteOnly) || file.write("untouched") != 9) return false;
        file.close();
        return symlink(QFile::encodeName(victim()).constData(),
                       QFile::encodeName(inFolder("install.exe")).constData()) == 0;
    }
    // A file that can't be opened gives empty bytes, which differ from "untouched", so a deleted
    // victim fails the comparison too.
    QByteArray victimContent() const {
        QFile file(victim());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Makes the folder a link to another folder and returns that one ("" on failure).
    QString linkFolderElsewhere() const {
        const QString real = temp.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(real);
        // symlink fails if the folder path already exists, so this must run before anything
        // creates it.
        return symlink(QFile::encodeName(real).constData(), QFile::encodeName(folder()).constData()) == 0
                   ? real
                   : QString();
    }
};

TEST_F(InstallerFolder, FirstFreeNameOwnerOnly) {
    QDir().mkpath(folder());
    // With both names taken, the next free one is install2.exe. The occupied files are empty and
    // are not reused.
    for (const char* taken : {"install.exe", "install1.exe"}) {
        QFile file(inFolder(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString path = writeInstaller(folder(), "payload");
    EXPECT_EQ(path, inFolder("install2.exe"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("payload"));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // The installer must be executable, but for its owner alone. For the folder only the group and
    // other bits are checked.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

// The link occupies install.exe like a file would, so the payload goes to install1.exe and the
// link's target keeps its content.
TEST_F(InstallerFolder, PlantedLinkIsNeverFollowed) {
    ASSERT_TRUE(plantLinkToVictim());
    const QString path = writeInstaller(folder(), "payload");
    EXPECT_EQ(path, inFolder("install1.exe"));
    EXPECT_EQ(victimContent(), QByteArray("untouched"));
}

TEST_F(InstallerFolder, FolderThatIsALinkIsRefused) {
    const QString real = linkFolderElsewhere();
    ASSERT_FALSE(real.isEmpty());
    QString why;
    EXPECT_TRUE(writeInstaller(folder(), "payload", &why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
    // The refusal has to come before any write, so the folder behind the link must hold no files.
    EXPECT_TRUE(QDir(real).entryList(QDir::Files).isEmpty());
}

TEST_F(InstallerFolder, OpenFolderIsMadePrivate) {
    QDir().mkpath(folder());
    // The mode is set with chmod because the one given by mkpath depends on the umask. The write
    // must then narrow the existing folder and not only one it creates itself.
    ASSERT_EQ(chmod(QFile::encodeName(folder()).constData(), 0777), 0);
    EXPECT_FALSE(writeInstaller(folder(), "x").isEmpty());
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(InstallerFolder, DraftLeavesNothingUntilPlaced) {
    ASSERT_TRUE(plantLinkToVictim());
    {
        // The inner block ends this draft without place(). Its destructor has to discard the 7
        // bytes already appended before the folder is listed.
        InstallerDraft dropped(folder());
        ASSERT_TRUE(dropped.usable());
        EXPECT_TRUE(dropped.append("refused", 7));
    }
    // Hidden and system entries are listed as well, so a leftover working file would show up
    // beside the planted link.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList{QStringLiteral("install.exe")});

    InstallerDraft draft(folder());
    ASSERT_TRUE(draft.append("pay", 3));
    ASSERT_TRUE(draft.append("load", 4));
    // Size and checksum cover the pieces together: 3 and 4 bytes make 7, and the MD5 is that of
    // "payload".
    EXPECT_EQ(draft.size(), 7);
    EXPECT_EQ(draft.md5Hex(), QCryptographicHash::hash("payload", QCryptographicHash::Md5).toHex());
    const QString path = draft.place();
    EXPECT_EQ(path, inFolder("install1.exe"));
    QFile placed(path);
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.readAll(), QByteArray("payload"));
    struct stat info {};
    // lstat describes the entry itself, where stat would follow a link and report the mode of its
    // target.
    ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(victimContent(), QByteArray("untouched"));
}

// A draft that could not start stays harmless to call: append returns false and place an empty
// path.
TEST_F(InstallerFolder, DraftInAFolderThatIsALinkIsUnusable) {
    ASSERT_FALSE(linkFolderElsewhere().isEmpty());
    InstallerDraft draft(folder());
    EXPECT_FALSE(draft.usable());
    EXPECT_FALSE(draft.append("x", 1));
    EXPECT_TRUE(draft.place().isEmpty());
}

// Only regular files named install.exe, or install with a number, are candidates, and one in use
// is kept. So install.exe, install1.exe and install12.exe go, while 2, 3 and 4 are in use, 9 is a
// link and the last two names don't match.
TEST_F(InstallerFolder, EarlierInstallersGoButNeverOneInUse) {
    QDir().mkpath(folder());
    auto write = [this](const char* name, const QByteArray& bytes) {
        QFile file(inFolder(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
        file.close();
        return QFile::setPermissions(inFolder(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // A link with an installer's name is no installer of ours.
    ASSERT_TRUE(plantLinkToVictim());
    // The link must leave the name install.exe before the loop below writes there, since opening
    // it for writing would follow the link and overwrite the victim.
    ASSERT_EQ(::rename(QFile::encodeName(inFolder("install.exe")).constData(),
                       QFile::encodeName(inFolder("install9.exe")).constData()),
              0);
    for (const char* left : {"install.exe", "install1.exe", "install12.exe", "installer.txt", "notes.exe"})
        ASSERT_TRUE(write(left, "old"));
    // A script run by its interpreter, a program run directly, a file held open.
    ASSERT_TRUE(write("install2.exe", "#!/bin/sh\nsleep 60\n"));
    // QFile::copy carries the permissions over, so the copy can be started directly.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), inFolder("install3.exe")));
    ASSERT_TRUE(write("install4.exe", "old"));
    QProcess script;
    testing_support::tieToThisProcess(script);
    script.start(inFolder("install2.exe"), {});
    QProcess program;
    testing_support::tieToThisProcess(program);
    program.start(inFolder("install3.exe"), {QStringLiteral("60")});
    // Both processes must be up before the cleanup, because an installer counts as in use only
    // while something runs or holds it.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return script.state() != QProcess::Starting && program.state() != QProcess::Starting; },
        testing_support::kProcessWaitMs));
    ASSERT_EQ(script.state(), QProcess::Running);
    ASSERT_EQ(program.state(), QProcess::Running);
    // held stays open until the test ends, so this file is in use by the test process itself.
    QFile held(inFolder("install4.exe"));
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));

    removeEarlierInstallers(folder());

    QStringList left = QDir(folder()).entryList(QDir::Files | QDir::System);
    left.sort();
    EXPECT_EQ(left, (QStringList{"install2.exe", "install3.exe", "install4.exe", "install9.exe",
                                 "installer.txt", "notes.exe"}));
    EXPECT_EQ(victimContent(), QByteArray("untouched"));
    // Both children would sleep for a minute, so they are stopped and waited for before the
    // temporary folder is removed.
    script.kill();
    program.kill();
    script.waitForFinished();
    program.waitForFinished();
}

TEST(InstallerCleanup, ACheckStartsByRemovingEarlierInstallers) {
    testing_support::TempDataHome home;
    feedtest::EngineScope engine;
    testing_support::ScopedScriptedResponder boxes;
    // The lookup fails for every name, so the removal can't depend on reaching an update server.
    UpdaterEngine::setNameLookup([](const QString&) { return false; });
    QDir().mkpath(installerFolder());
    const QString left = QDir(installerFolder()).filePath(QStringLiteral("install.exe"));
    QFile file(left);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file has to be closed, or the cleanup would see it in use and keep it.
    file.close();
    UpdaterEngine::SearchUpdate(false);
    EXPECT_FALSE(QFile::exists(left));
}

}  // namespace

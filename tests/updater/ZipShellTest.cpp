#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "TestFiles.h"
#include "ZipFixtures.h"
#include "kits/QStringPrinter.h"
#include "updater/ArchiveUnpack.h"
#include "updater/ZipShell.h"

using updater_tests::makeZip;
using updater_tests::writeFile;
using updater_tests::ZipEntry;

namespace {

class ZipShellTest : public ::testing::Test {
protected:
    QString zipPath(const std::vector<ZipEntry>& entries) {
        const QString path = dir_.filePath(QStringLiteral("update.zip"));
        EXPECT_TRUE(writeFile(path, makeZip(entries)));
        return path;
    }
    QString destination() const { return dir_.filePath(QStringLiteral("outer/unpacked")); }
    // Every path below the temporary folder, relative to it.
    QStringList everything() const {
        QStringList found;
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) found << QDir(dir_.path()).relativeFilePath(it.next());
        found.sort();
        return found;
    }

    QTemporaryDir dir_;
};

TEST_F(ZipShellTest, UnpacksEveryItemAndReportsBeforeReturning) {
    const QString archive = zipPath({{QStringLiteral("App/"), ZipEntry::Folder},
                                     {QStringLiteral("App/quorvane"), ZipEntry::File, "new program", 0755},
                                     {QStringLiteral("App/data/notes.txt"), ZipEntry::File, "notes"},
                                     {QStringLiteral("App/current"), ZipEntry::Link, "data/notes.txt"}});
    Tarn::ZipShell zipper(1);
    QString reportedArchive;
    QString reportedFolder;
    Tarn::ZipShell::Operation during = Tarn::ZipShell::None;
    QObject::connect(&zipper, &Tarn::ZipShell::DecompressCompleted,
                     [&](const QString& zip, const QString& folder) {
                         reportedArchive = zip;
                         reportedFolder = folder;
                         during = zipper.CurrentOperation();
                     });
    QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
    zipper.Decompress(archive, destination());

    EXPECT_EQ(errors.count(), 0) << zipper.LastErrorText().toStdString();
    EXPECT_EQ(reportedArchive, archive);
    EXPECT_EQ(reportedFolder, QDir::cleanPath(destination()));
    EXPECT_EQ(during, Tarn::ZipShell::Decompressing);
    EXPECT_EQ(zipper.CurrentOperation(), Tarn::ZipShell::None);

    QFile program(destination() + QStringLiteral("/App/quorvane"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "new program");
    EXPECT_EQ(QFileInfo(program).permissions() & QFileDevice::ExeOwner, QFileDevice::ExeOwner);
    EXPECT_EQ(QFileInfo(destination() + QStringLiteral("/App/current")).symLinkTarget(),
              QDir::cleanPath(destination() + QStringLiteral("/App/data/notes.txt")));
}

TEST_F(ZipShellTest, WithoutADestinationItUnpacksBesideTheArchive) {
    const QString archive = zipPath({{QStringLiteral("beside.txt"), ZipEntry::File, "x"}});
    Tarn::ZipShell zipper(1);
    zipper.Decompress(archive);
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath(QStringLiteral("beside.txt"))));
}

TEST_F(ZipShellTest, ModeZeroReportsNothingOnSuccessButStillReportsAFailure) {
    Tarn::ZipShell zipper(0);
    QSignalSpy done(&zipper, &Tarn::ZipShell::DecompressCompleted);
    QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
    zipper.Decompress(zipPath({{QStringLiteral("a.txt"), ZipEntry::File, "a"}}), destination());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(errors.count(), 0);
    zipper.Decompress(dir_.filePath(QStringLiteral("missing.zip")), destination());
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(ZipShellTest, AnExistingDestinationIsUnpackedIntoAndSameNamedFilesAreReplaced) {
    QDir().mkpath(destination());
    ASSERT_TRUE(writeFile(destination() + QStringLiteral("/keep.txt"), "kept"));
    ASSERT_TRUE(writeFile(destination() + QStringLiteral("/a.txt"), "old"));
    Tarn::ZipShell zipper(1);
    QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
    zipper.Decompress(zipPath({{QStringLiteral("a.txt"), ZipEntry::File, "new"}}), destination());
    EXPECT_EQ(errors.count(), 0);
    QFile a(destination() + QStringLiteral("/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "new");
    EXPECT_TRUE(QFileInfo::exists(destination() + QStringLiteral("/keep.txt")));
}

TEST_F(ZipShellTest, SpecialPermissionBitsAreDroppedAndTheRestKept) {
    Tarn::ZipShell zipper(1);
    zipper.Decompress(zipPath({{QStringLiteral("tool"), ZipEntry::File, "#!/bin/sh\n", 06755},
                               {QStringLiteral("private"), ZipEntry::File, "p", 0600}}),
                      destination());
    const auto mode = [&](const char* name) {
        struct stat info {};
        ::stat(QFile::encodeName(destination() + '/' + QString::fromLatin1(name)).constData(), &info);
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode("tool"), 0755u);
    EXPECT_EQ(mode("private"), 0600u);
}

// Hostile archives fail as a whole, and nothing lands outside the destination.
TEST_F(ZipShellTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"dot-dot entry",
         {{QStringLiteral("ok.txt"), ZipEntry::File, "ok"},
          {QStringLiteral("../escaped.txt"), ZipEntry::File, "x"}}},
        {"nested dot-dot", {{QStringLiteral("App/../../escaped.txt"), ZipEntry::File, "x"}}},
        {"absolute path", {{QStringLiteral("/tmp/quorvane-escaped.txt"), ZipEntry::File, "x"}}},
        {"absolute link", {{QStringLiteral("link"), ZipEntry::Link, "/etc"}}},
        {"escaping link", {{QStringLiteral("App/link"), ZipEntry::Link, "../../escaped"}}},
        {"link then file through it",
         {{QStringLiteral("up"), ZipEntry::Link, ".."},
          {QStringLiteral("up/escaped.txt"), ZipEntry::File, "x"}}},
    };
    for (const auto& c : cases) {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        const QString archive = zipPath(c.entries);
        Tarn::ZipShell zipper(1);
        QSignalSpy done(&zipper, &Tarn::ZipShell::DecompressCompleted);
        QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
        zipper.Decompress(archive, destination());
        EXPECT_EQ(errors.count(), 1) << c.what;
        EXPECT_EQ(done.count(), 0) << c.what;
        EXPECT_EQ(everything(), QStringList{QStringLiteral("update.zip")}) << c.what;
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/quorvane-escaped.txt"))) << c.what;
    }
}

TEST_F(ZipShellTest, DamagedArchivesAreAnErrorNeverASuccess) {
    QByteArray good = makeZip({{QStringLiteral("a.txt"), ZipEntry::File, QByteArray(5000, 'a')},
                               {QStringLiteral("b.txt"), ZipEntry::File, QByteArray(5000, 'b')}});
    QByteArray truncated = good.left(good.size() / 2);
    QByteArray crcError = good;
    const qsizetype data = crcError.indexOf(QByteArray(100, 'b'));
    ASSERT_GT(data, 0);
    crcError[data + 10] = 'X';  // stored data no longer matches its checksum
    for (const auto& [what, bytes] : {std::pair{"truncated", truncated}, std::pair{"checksum", crcError},
                                      std::pair{"not a zip", QByteArray("plain text")}}) {
        const QString archive = dir_.filePath(QStringLiteral("damaged.zip"));
        ASSERT_TRUE(writeFile(archive, bytes));
        Tarn::ZipShell zipper(1);
        QSignalSpy done(&zipper, &Tarn::ZipShell::DecompressCompleted);
        QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
        zipper.Decompress(archive, destination());
        EXPECT_EQ(errors.count(), 1) << what;
        EXPECT_EQ(done.count(), 0) << what;
    }
}

TEST(ZipShell, CompressOnlyRecordsItsTargetAndContentsOfIsEmpty) {
    QTemporaryDir dir;
    Tarn::ZipShell zipper(1);
    QSignalSpy packed(&zipper, &Tarn::ZipShell::CompressCompleted);
    zipper.Compress(dir.filePath(QStringLiteral("App")));
    EXPECT_EQ(packed.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("App.zip"))));
    EXPECT_EQ(zipper.CurrentOperation(), Tarn::ZipShell::None);
    EXPECT_TRUE(zipper.ContentsOf(dir.filePath(QStringLiteral("x.zip"))).isEmpty());
}

}  // namespace

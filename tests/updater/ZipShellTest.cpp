/*
 * Exercises the unpacking of update archives on real files: what an ordinary archive yields, which
 * archives are refused and what is left after a refusal, a failure or a Close. Most tests write
 * update.zip into a temporary folder, start ZipShell::Decompress, wait until it no longer runs and
 * count its signals with spies. Others call unpackZipThroughModule directly to set limits,
 * progress or the cancel flag themselves; it returns an empty text on success and the reason
 * otherwise. The rule behind most checks is that a refused archive leaves the folder as it was.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <limits>

#include "HeldWork.h"
#include "TestFiles.h"
#include "ThreadCpuTime.h"
#include "ZipFixtures.h"
#include "kits/QStringPrinter.h"
#include "platform/AppLog.h"
#include "platform/ArchiveLimits.h"
#include "updater/ArchiveModule.h"
#include "updater/ArchiveUnpack.h"
#include "updater/ZipShell.h"

using updater_tests::makeZip;
using updater_tests::makeZipWithNulInNames;
using updater_tests::NameCopies;
using updater_tests::writeFile;
using updater_tests::ZipCompression;
using updater_tests::ZipEntry;

namespace {

// An upper bound for slow machines: a wait ends as soon as its condition holds.
constexpr int kWaitMs = 60000;

// A name of folders "d" levels deep ending in the file name last.
QString deepName(int folders, const QString& last = QStringLiteral("f")) {
    // deepName(2) gives "d/d/f", so a name of n folders and a one-letter file takes 2 * n + 1
    // bytes.
    return QStringLiteral("d/").repeated(folders) + last;
}

// Unpacks as the window does and waits for the outcome event.
void unpack(Tarn::ZipShell& zipper, const QString& archive, const QString& destination = QString()) {
    // Decompress returns while the work goes on in the background, so the results may be looked at
    // after the wait and not before.
    zipper.Decompress(archive, destination);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !zipper.IsRunning(); }, kWaitMs));
}

class ZipShellTest : public ::testing::Test {
protected:
    // Each call writes the same update.zip, so a second archive in one test replaces the first.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QString zipPath(const std::vector<ZipEntry>& entries,
                    ZipCompression compression = ZipCompression::Store) {
        const QString path = dir_.filePath(QStringLiteral("update.zip"));
        EXPECT_TRUE(writeFile(path, makeZip(entries, compression)));
        return path;
    }
    // Neither level exists at first: a successful unpacking has to create both, and a refused one
    // must leave neither behind.
    QString destination() const { return dir_.filePath(QStringLiteral("outer/unpacked")); }
    // Every path below the temporary folder, relative to it.
    QStringList everything() const {
        QStringList found;
        // Hidden and System bring in dot files and links whose target is missing, which a plain
        // listing would pass over and so let a stray file go unseen.
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) found << QDir(dir_.path()).relativeFilePath(it.next());
        found.sort();
        return found;
    }
    // Unpacks the entries in a fresh folder, expects them refused with
    // nothing written beside the archive, and gives the error's text.
    QString expectRefused(const std::vector<ZipEntry>& entries, ZipCompression compression,
                          const char* what) {
        // Callers run this once per table row, and what one row left would make the next one fail.
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        const QString archive = zipPath(entries, compression);
        Tarn::ZipShell zipper(1);
        QSignalSpy done(&zipper, &Tarn::ZipShell::DecompressCompleted);
        QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
        unpack(zipper, archive, destination());
        EXPECT_EQ(errors.count(), 1) << what;
        EXPECT_EQ(done.count(), 0) << what;
        // Compares the whole tree, so even an empty "outer" folder left behind counts as a
        // failure.
        EXPECT_EQ(everything(), QStringList{QStringLiteral("update.zip")}) << what;
        return zipper.LastErrorText();
    }

    QTemporaryDir dir_;
};

TEST_F(ZipShellTest, UnpacksEveryItemInTheBackgroundAndReportsWhenDone) {
    const QString archive = zipPath({{QStringLiteral("App/"), ZipEntry::Folder},
                                     {QStringLiteral("App/quorvane"), ZipEntry::File, "new program", 0755},
                                     {QStringLiteral("App/data/notes.txt"), ZipEntry::File, "notes"},
                                     {QStringLiteral("App/current"), ZipEntry::Link, "data/notes.txt"}});
    Tarn::ZipShell zipper(1);
    QString reportedArchive;
    QString reportedFolder;
    // Starts at None, so the later check for Decompressing also shows that the handler ran and
    // asked while the event was being delivered.
    Tarn::ZipShell::Operation during = Tarn::ZipShell::None;
    QObject::connect(&zipper, &Tarn::ZipShell::DecompressCompleted,
                     [&](const QString& zip, const QString& folder) {
                         reportedArchive = zip;
                         reportedFolder = folder;
                         during = zipper.CurrentOperation();
                     });
    QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
    zipper.Decompress(archive, destination());
    // Checked straight after the call, before the event loop has had a turn.
    EXPECT_TRUE(zipper.IsRunning());
    EXPECT_TRUE(reportedFolder.isEmpty());  // the event comes through the loop, not from inside the call
    ASSERT_TRUE(testing_support::waitUntil([&] { return !zipper.IsRunning(); }, kWaitMs));

    EXPECT_EQ(errors.count(), 0) << zipper.LastErrorText().toStdString();
    EXPECT_EQ(reportedArchive, archive);
    EXPECT_EQ(reportedFolder, QDir::cleanPath(destination()));
    EXPECT_EQ(during, Tarn::ZipShell::Decompressing);
    // The operation goes back to None after the handlers of the event have run, so a handler still
    // sees Decompressing.
    EXPECT_EQ(zipper.CurrentOperation(), Tarn::ZipShell::None);

    QFile program(destination() + QStringLiteral("/App/quorvane"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "new program");
    EXPECT_EQ(QFileInfo(program).permissions() & QFileDevice::ExeOwner, QFileDevice::ExeOwner);
    // The link holds "data/notes.txt", which counts from its own folder App, and symLinkTarget
    // gives it back as an absolute path.
    EXPECT_EQ(QFileInfo(destination() + QStringLiteral("/App/current")).symLinkTarget(),
              QDir::cleanPath(destination() + QStringLiteral("/App/data/notes.txt")));
}

TEST_F(ZipShellTest, WithoutADestinationItUnpacksBesideTheArchive) {
    const QString archive = zipPath({{QStringLiteral("beside.txt"), ZipEntry::File, "x"}});
    Tarn::ZipShell zipper(1);
    unpack(zipper, archive);
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath(QStringLiteral("beside.txt"))));
}

TEST_F(ZipShellTest, ModeZeroReportsNothingOnSuccessButStillReportsAFailure) {
    // The argument decides about the success event alone: 0 holds it back here, while tests that
    // expect it pass 1.
    Tarn::ZipShell zipper(0);
    QSignalSpy done(&zipper, &Tarn::ZipShell::DecompressCompleted);
    QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
    unpack(zipper, zipPath({{QStringLiteral("a.txt"), ZipEntry::File, "a"}}), destination());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(destination() + QStringLiteral("/a.txt")));
    // The same object is used again after a finished run. The error count was 0 before, so the 1
    // belongs to the missing archive.
    unpack(zipper, dir_.filePath(QStringLiteral("missing.zip")), destination());
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(ZipShellTest, AnExistingDestinationIsUnpackedIntoAndSameNamedFilesAreReplaced) {
    QDir().mkpath(destination());
    ASSERT_TRUE(writeFile(destination() + QStringLiteral("/keep.txt"), "kept"));
    ASSERT_TRUE(writeFile(destination() + QStringLiteral("/a.txt"), "old"));
    Tarn::ZipShell zipper(1);
    QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
    unpack(zipper, zipPath({{QStringLiteral("a.txt"), ZipEntry::File, "new"}}), destination());
    EXPECT_EQ(errors.count(), 0);
    QFile a(destination() + QStringLiteral("/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "new");
    EXPECT_TRUE(QFileInfo::exists(destination() + QStringLiteral("/keep.txt")));
}

TEST_F(ZipShellTest, SpecialPermissionBitsAreDroppedAndTheRestKept) {
    Tarn::ZipShell zipper(1);
    unpack(zipper,
           zipPath({{QStringLiteral("tool"), ZipEntry::File, "#!/bin/sh\n", 06755},
                    {QStringLiteral("private"), ZipEntry::File, "p", 0600}}),
           destination());
    const auto mode = [&](const char* name) {
        struct stat info {};
        ::stat(QFile::encodeName(destination() + '/' + QString::fromLatin1(name)).constData(), &info);
        // The mask keeps the special bits as well as the nine ordinary ones. With 0777 instead, a
        // file still at 06755 would look like 0755 and the test would pass wrongly.
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode("tool"), 0755u);
    EXPECT_EQ(mode("private"), 0600u);
}

// Hostile archives fail as a whole, and nothing lands outside the destination.
TEST_F(ZipShellTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
    // In the first row a harmless file comes before the bad one and must not be written either. An
    // entry below a link is refused even when the link stays inside the destination: what counts
    // is that the path passes through a link, not where it ends.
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
        {"entry below a link that stays inside",
         {{QStringLiteral("App/"), ZipEntry::Folder},
          {QStringLiteral("here"), ZipEntry::Link, "App"},
          {QStringLiteral("here/file.txt"), ZipEntry::File, "x"}}},
        // Read as text, "l1/.." is "a/b/c/d"; on disk l1 is the destination
        // and its ".." the folder above.
        {"link climbing through a link",
         {{QStringLiteral("a/b/c/d/l1"), ZipEntry::Link, "../../../.."},
          {QStringLiteral("out"), ZipEntry::Link, "a/b/c/d/l1/../escaped"}}},
        {"link pointing at a later link",
         {{QStringLiteral("first"), ZipEntry::Link, "second"},
          {QStringLiteral("second"), ZipEntry::Link, "."}}},
        {"link without a target", {{QStringLiteral("nowhere"), ZipEntry::Link, ""}}},
    };
    for (const auto& c : cases) {
        expectRefused(c.entries, ZipCompression::Store, c.what);
        // This path lies outside the temporary folder, where the comparison in expectRefused
        // cannot see it.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/quorvane-escaped.txt"))) << c.what;
    }
}

// Archives that would unpack past the limits fail before writing anything.
TEST_F(ZipShellTest, ArchivesPastTheLimitsAreRefusedBeforeAnythingIsWritten) {
    std::vector<ZipEntry> tooMany;
    // The loop runs up to and including the limit, which makes one entry too many.
    for (qint64 i = 0; i <= platform::ArchiveLimits::kMostEntries; ++i)
        tooMany.push_back({QStringLiteral("App/%1").arg(i), ZipEntry::File, {}});
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
        const char* reason;
    } cases[] = {
        {"more entries than allowed", tooMany, "The archive holds more than"},
        {"far more bytes than the archive's size allows",
         {{QStringLiteral("App/quorvane"), ZipEntry::File, "x", 0755},
          {QStringLiteral("App/zeros"), ZipEntry::File, QByteArray(8 * 1024 * 1024, '\0')}},
         "The archive unpacks to more than"},
    };
    // Deflated, 8 MB of zeros shrink to a tiny archive, so the total allowed for its size stays
    // far below what they unpack to. The reason is compared too, because either archive could
    // otherwise be refused for the wrong limit.
    for (const auto& c : cases) {
        const QString error = expectRefused(c.entries, ZipCompression::Deflate, c.what);
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.reason))) << c.what << ": " << error.toStdString();
    }
}

// A zip64 entry may announce any size up to the largest qint64: added to
// what the entries before it count, it must not wrap the total below the
// limit and so pass the check made before anything is written.
TEST_F(ZipShellTest, AnnouncedSizesNearTheLargestNumberAreRefusedBeforeAnythingIsWritten) {
    using updater_tests::AnnouncedFile;
    // Added to the 11 bytes of "new program", this wraps round to a large negative number in 64
    // bits, which an ordinary "greater than the limit" test would let through.
    constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    const QByteArray program("new program");
    const struct {
        const char* what;
        std::vector<AnnouncedFile> files;
        bool refused;
    } cases[] = {
        {"sizes as written", {{QStringLiteral("quorvane"), program, program.size()}}, false},
        {"the largest size alone", {{QStringLiteral("quorvane"), program, kLargest}}, true},
        {"the largest size in a folder", {{QStringLiteral("App/quorvane"), program, kLargest}}, true},
        {"the largest size after a file",
         {{QStringLiteral("quorvane"), program, program.size()}, {QStringLiteral("big"), "x", kLargest}},
         true},
    };
    for (const auto& c : cases) {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        const QString archive = dir_.filePath(QStringLiteral("update.zip"));
        ASSERT_TRUE(writeFile(archive, updater_tests::makeZip64Announcing(c.files)));
        Tarn::ZipShell zipper(1);
        QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
        unpack(zipper, archive, destination());
        // The row with true sizes shows that the hand-built format itself can be read, so the
        // other rows fail because of their sizes.
        if (!c.refused) {
            EXPECT_EQ(errors.count(), 0) << c.what << ": " << zipper.LastErrorText().toStdString();
            EXPECT_EQ(updater_tests::readFile(destination() + QStringLiteral("/quorvane")), program);
            continue;
        }
        EXPECT_EQ(errors.count(), 1) << c.what;
        EXPECT_TRUE(zipper.LastErrorText().startsWith(QStringLiteral("The archive unpacks to more than")))
            << c.what << ": " << zipper.LastErrorText().toStdString();
        EXPECT_EQ(everything(), QStringList{QStringLiteral("update.zip")}) << c.what;
    }
}

TEST(ArchiveLimits, TotalIsAMultipleOfTheArchiveUpToACeiling) {
    using platform::ArchiveLimits;
    // A small archive gets the multiple. One already as large as the ceiling gets the ceiling and
    // not a multiple of it, and a negative size allows nothing at all.
    EXPECT_EQ(ArchiveLimits::forArchiveOf(1000).largestTotalBytes, 1000 * ArchiveLimits::kSizeMultiple);
    EXPECT_EQ(ArchiveLimits::forArchiveOf(ArchiveLimits::kLargestTotalBytes).largestTotalBytes,
              ArchiveLimits::kLargestTotalBytes);
    EXPECT_EQ(ArchiveLimits::forArchiveOf(-1).largestTotalBytes, 0);
}

// What only shows while writing (a lying size, a bomb inside the total)
// stops the unpacking and takes back everything it wrote.
TEST_F(ZipShellTest, AnEntryCompressedPastTheRatioStopsTheUnpackingAndLeavesNothing) {
    // The first entry is in order and comes before the zeros, so there is something to take back
    // when the second one stops the work.
    const QByteArray archive =
        makeZip({{QStringLiteral("App/quorvane"), ZipEntry::File, "new program", 0755},
                 {QStringLiteral("App/zeros"), ZipEntry::File, QByteArray(8 << 20, '\0')}},
                ZipCompression::Deflate);
    const QString path = dir_.filePath(QStringLiteral("bomb.zip"));
    ASSERT_TRUE(writeFile(path, archive));
    QDir().mkpath(destination());
    ASSERT_TRUE(writeFile(destination() + QStringLiteral("/kept.txt"), "kept"));
    const QString fresh = dir_.filePath(QStringLiteral("fresh"));
    // The two targets differ in what taking back means: an existing folder must keep its own file
    // and nothing else, while a folder made by the unpacking must disappear.
    for (const QString& target : {destination(), fresh}) {
        Tarn::UnpackRequest request;
        request.archivePath = path;
        request.destination = target;
        // Raised to the ceiling, since the total derived from so small an archive would refuse it
        // before the ratio came into play.
        request.limits.largestTotalBytes = platform::ArchiveLimits::kLargestTotalBytes;  // the ratio alone
        const QString reason = Tarn::unpackZipThroughModule(request);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Entry compressed more than 100 to 1"))) << reason;
    }
    EXPECT_EQ(QDir(destination()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("kept.txt")});
    EXPECT_FALSE(QFileInfo::exists(fresh));

    QByteArray noise(2 << 20, Qt::Uninitialized);  // compresses hardly at all
    // A fixed seed gives the same bytes on each run. The top byte of each step is used because the
    // low bits of such a generator repeat after a short period.
    quint32 seed = 1;
    for (char& byte : noise) byte = char((seed = seed * 1664525u + 1013904223u) >> 24);
    Tarn::UnpackRequest plain;  // the same limits let an ordinary archive through
    plain.archivePath =
        zipPath({{QStringLiteral("App/data"), ZipEntry::File, noise}}, ZipCompression::Deflate);
    plain.destination = fresh;
    plain.limits.largestTotalBytes = platform::ArchiveLimits::kLargestTotalBytes;
    // An empty reason means success: a ratio check strict enough to stop the zeros must still pass
    // data that barely shrinks.
    EXPECT_EQ(Tarn::unpackZipThroughModule(plain), QString());
    EXPECT_EQ(updater_tests::readFile(fresh + QStringLiteral("/App/data")), noise);
}

TEST_F(ZipShellTest, ClosingStopsTheUnpackingWithoutAnEventAndLeavesNothing) {
    std::vector<ZipEntry> entries;
    // 2000 files of 4096 bytes, about 8 MB, give the background work enough to do that Close
    // follows while it is going on.
    for (int i = 0; i < 2000; ++i)
        entries.push_back(
            {QStringLiteral("App/%1").arg(i), ZipEntry::File, QByteArray(4096, char('a' + i % 26))});
    const QString archive = zipPath(entries);
    Tarn::ZipShell zipper(1);
    QSignalSpy done(&zipper, &Tarn::ZipShell::DecompressCompleted);
    QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
    zipper.Decompress(archive, destination());
    zipper.Close();
    EXPECT_FALSE(zipper.IsRunning());
    QCoreApplication::processEvents();  // Close waited for the work: what it posted is queued
    // Both signals are counted together, because a cancelled unpacking is neither a success nor an
    // error to report.
    EXPECT_EQ(done.count() + errors.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(ZipShellTest, DamagedArchivesAreAnErrorNeverASuccess) {
    QByteArray good = makeZip({{QStringLiteral("a.txt"), ZipEntry::File, QByteArray(5000, 'a')},
                               {QStringLiteral("b.txt"), ZipEntry::File, QByteArray(5000, 'b')}});
    QByteArray truncated = good.left(good.size() / 2);
    QByteArray crcError = good;
    // The archive is stored, so the content can be found in it as it is. A hundred b's in a row
    // occur in the data of b.txt and in no name or header.
    const qsizetype data = crcError.indexOf(QByteArray(100, 'b'));
    ASSERT_GT(data, 0);
    // The length stays the same and a.txt before it is intact, so the checksum of the second file
    // alone gives the damage away.
    crcError[data + 10] = 'X';  // stored data no longer matches its checksum
    for (const auto& [what, bytes] : {std::pair{"truncated", truncated}, std::pair{"checksum", crcError},
                                      std::pair{"not a zip", QByteArray("plain text")}}) {
        const QString archive = dir_.filePath(QStringLiteral("damaged.zip"));
        ASSERT_TRUE(writeFile(archive, bytes));
        Tarn::ZipShell zipper(1);
        QSignalSpy done(&zipper, &Tarn::ZipShell::DecompressCompleted);
        QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
        unpack(zipper, archive, destination());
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

namespace {

// Names past the bounds are refused before anything is written; the longest
// name a zip can hold (32,700 folders, 64 KB) among them, which would
// otherwise leave a tree no path-based tool can remove.
TEST_F(ZipShellTest, OverlongAndOverdeepNamesAreRefusedBeforeAnythingIsWritten) {
    // 201 bytes with the slash. Repeated 21 times it passes 4096 bytes while staying far below 128
    // folders, so length is the one bound broken.
    const QString longFolder = QStringLiteral("x").repeated(200) + '/';
    // The first name is 2 * 32699 + 1 = 65399 bytes, close to the 65535 a 2-byte length can hold.
    // It breaks both bounds, and the expected reason shows that length is judged before depth. The
    // second is just 259 bytes long, so its depth alone can refuse it.
    const struct {
        const char* what;
        QString name;
        const char* reason;
    } cases[] = {
        {"32,700 folders deep", deepName(32699), "Entry name longer than 4096 bytes"},
        {"129 folders deep", deepName(129), "Entry more than 128 folders deep"},
        {"4,201 bytes in 21 folders", longFolder.repeated(21) + 'f', "Entry name longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        const QString error = expectRefused(
            {{QStringLiteral("App/quorvane"), ZipEntry::File, "new program"}, {c.name, ZipEntry::File, "x"}},
            ZipCompression::Store, c.what);
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.reason))) << c.what << ": " << error.toStdString();
        EXPECT_LT(error.size(), 200) << c.what;  // the log gets the reason, not the whole name
    }
    Tarn::ZipShell zipper(1);
    QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
    // Beside a program of an update's size: the 127 folders cost their
    // blocks on disk, which a small archive's bytes do not allow.
    unpack(zipper,
           zipPath({{QStringLiteral("App/quorvane"), ZipEntry::File, QByteArray(64 * 1024, 'p')},
                    {deepName(127), ZipEntry::File, "deep but fine"}}),
           destination());
    EXPECT_EQ(errors.count(), 0) << zipper.LastErrorText().toStdString();
    // 127 folders make a name of 255 bytes, inside both bounds, so the refusals above do not come
    // from a limit set too low.
    EXPECT_EQ(updater_tests::readFile(destination() + '/' + deepName(127)), "deep but fine");
}

// Cancel waits on the main thread for the unpacking to stop: archives of
// the deepest names must not keep it waiting while their names are checked.
TEST_F(ZipShellTest, ClosingDuringTheChecksOfDeepNamesReturnsQuicklyAndLeavesNothing) {
    std::vector<ZipEntry> entries;
    // Forty names of some 65 KB each: if checking one took seconds, Close would have to sit
    // through them unless the checks noticed the cancel.
    for (int i = 0; i < 40; ++i)
        entries.push_back({deepName(32699, QString::number(i)), ZipEntry::File, "x"});
    const QString archive = zipPath(entries);
    Tarn::ZipShell zipper(1);
    QSignalSpy outcomes(&zipper, &Tarn::ZipShell::Error);
    zipper.Decompress(archive, destination());
    // What the unpacking spends before it sees the cancel, in processor
    // time of the process: this thread only waits for it.
    const qint64 started = testing_support::processCpuNs();
    zipper.Close();
    const qint64 closingNs = testing_support::processCpuNs() - started;
    // Divided by 1000000 to give milliseconds. Processor time rather than the clock keeps a busy
    // machine from failing the test.
    EXPECT_LT(closingNs / 1000000, 5000) << "ms; seconds per name before the names were bounded";
    EXPECT_FALSE(zipper.IsRunning());
    // Either the cancel or the length check may have ended the work first; in both cases nothing
    // but the archive may remain.
    EXPECT_EQ(everything(), QStringList{QStringLiteral("update.zip")});
}

// The checks give up at once when cancelled, before they come to judge the
// archive (here: the hostile last entry).
TEST_F(ZipShellTest, TheChecksStopWhenCancelled) {
    Tarn::UnpackRequest request;
    request.archivePath = zipPath({{QStringLiteral("App/quorvane"), ZipEntry::File, "new program"},
                                   {QStringLiteral("../escaped.txt"), ZipEntry::File, "x"}});
    request.destination = destination();
    // Set before the call, so the outcome does not hang on timing. The request keeps a pointer to
    // it, so the flag must outlive the call.
    const std::atomic<bool> cancelled{true};
    request.cancelled = &cancelled;
    // The exact text matters: a reason about the second entry would mean that the checks had gone
    // on in spite of the flag.
    EXPECT_EQ(Tarn::unpackZipThroughModule(request), QStringLiteral("Cancelled"));
    EXPECT_EQ(everything(), QStringList{QStringLiteral("update.zip")});
}

// The reader stops a name at a NUL byte: "quorvane<NUL>.txt" would replace
// "quorvane". Such an archive is refused, wherever the name has the byte.
TEST_F(ZipShellTest, ANameHoldingANulByteIsRefused) {
    // The # is the marker that becomes the NUL byte. It stands in the second name alone, so the
    // first entry stays as written.
    const std::vector<ZipEntry> entries{
        {QStringLiteral("App/quorvane"), ZipEntry::File, "new program", 0755},
        {QStringLiteral("App/quorvane#.txt"), ZipEntry::File, "not a program"}};
    // The name is kept twice in a zip and a reader may go by either copy, so each is spoiled alone
    // as well as both together.
    for (const auto& [what, copies] :
         {std::pair{"both copies", NameCopies::Both}, std::pair{"local header only", NameCopies::LocalOnly},
          std::pair{"central directory only", NameCopies::CentralOnly}}) {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        const QString archive = dir_.filePath(QStringLiteral("update.zip"));
        ASSERT_TRUE(writeFile(archive, makeZipWithNulInNames(entries, '#', copies)));
        Tarn::ZipShell zipper(1);
        QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
        unpack(zipper, archive, destination());
        EXPECT_EQ(errors.count(), 1) << what;
        EXPECT_TRUE(zipper.LastErrorText().startsWith(QStringLiteral("Entry name holds a NUL byte")))
            << what << ": " << zipper.LastErrorText().toStdString();
        EXPECT_EQ(everything(), QStringList{QStringLiteral("update.zip")}) << what;
    }
}

TEST_F(ZipShellTest, ARefusedArchiveLeavesOneLineWithTheReasonInTheLog) {
    QStringList lines;
    // The writer refers to a local list, so it has to be taken out again before the test ends.
    platform::AppLog::setWriter(
        [&](const QString& category, const QString& message, bool) { lines << category + ' ' + message; });
    Tarn::ZipShell zipper(1);
    unpack(zipper, zipPath({{QStringLiteral("../escaped.txt"), ZipEntry::File, "x"}}), destination());
    platform::AppLog::setWriter({});
    // Must stop the test on failure, since front() needs at least one line.
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.front(),
              QStringLiteral("APP The update archive was refused: Entry outside the destination: "
                             "../escaped.txt"));
}

// Every folder an archive makes costs a block on disk and counts toward
// the folders allowed, whether an entry names it or only passes through
// it; the names show it all, so nothing is written.
TEST_F(ZipShellTest, FoldersCountTowardTheLimitsAndArePassedOnlyByRefusing) {
    // A program that hardly compresses, so that the archive's size allows
    // the bytes of many folders.
    QByteArray program(3 << 19, Qt::Uninitialized);
    quint32 seed = 3;
    for (char& byte : program) byte = char((seed = seed * 1664525u + 1013904223u) >> 24);
    // Each branch is one entry that passes through its own b folder and folders - 1 more below it.
    // branches(51, 100, ...) thus makes 5100 folders from 51 files, well below the entry limit and
    // at a depth of 100, below 128.
    const auto branches = [&](int count, int folders, const QByteArray& content) {
        std::vector<ZipEntry> entries{{QStringLiteral("App/quorvane"), ZipEntry::File, content}};
        for (int i = 0; i < count; ++i)
            entries.push_back({QStringLiteral("b%1/").arg(i) + deepName(folders - 1), ZipEntry::File, "x"});
        return entries;
    };
    // These folders hold no file and are named one by one, so their bytes on disk come from the
    // folders alone.
    std::vector<ZipEntry> emptyFolders;
    for (int i = 0; i < 300; ++i)
        emptyFolders.push_back({QStringLiteral("App/%1/").arg(i), ZipEntry::Folder});
    // The noise keeps the first archive large, so its byte limit is high and the folder count is
    // what refuses it. With the short content, 200 folders are far fewer than 5000 but already
    // cost more than so small an archive allows.
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
        const char* reason;
    } cases[] = {
        {"5,100 folders in 51 branches", branches(51, 100, program),
         "The archive makes more than 5000 folders"},
        {"200 folders from a small archive", branches(2, 100, "new program"),
         "The archive unpacks to more than"},
        {"300 named empty folders", emptyFolders, "The archive unpacks to more than"},
    };
    for (const auto& c : cases) {
        const QString error = expectRefused(c.entries, ZipCompression::Deflate, c.what);
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.reason))) << c.what << ": " << error.toStdString();
    }
}

// A folder shared by many entries is counted once, and the written bytes
// the unpacking reports count the folders as the limits do.
TEST_F(ZipShellTest, AFolderIsCountedOnceAndItsBlockIsCountedAsWritten) {
    // Two folders in all: A is named first and then passed through, while A/B is passed through by
    // y before its own entry comes. Counting either of them twice would break the exact limits
    // below.
    const std::vector<ZipEntry> entries{{QStringLiteral("A/"), ZipEntry::Folder},
                                        {QStringLiteral("A/x"), ZipEntry::File, "xx"},
                                        {QStringLiteral("A/B/y"), ZipEntry::File, "yyy"},
                                        {QStringLiteral("A/B/"), ZipEntry::Folder},
                                        {QStringLiteral("A/B/z"), ZipEntry::File, "zzzz"}};
    // Two folder blocks and the 2 + 3 + 4 = 9 bytes of the files.
    const qint64 unpacked = 2 * platform::ArchiveLimits::kFolderBytes + 9;
    const struct {
        const char* what;
        qint64 mostFolders;
        qint64 largestTotalBytes;
        bool unpacks;
    } cases[] = {
        {"two folders allowed", 2, unpacked, true},
        {"one folder allowed", 1, unpacked, false},
        {"one byte short", 2, unpacked - 1, false},
    };
    for (const auto& c : cases) {
        // The first row unpacks and leaves its folder, which would make the check for a missing
        // destination fail in the next rows.
        QDir(destination()).removeRecursively();
        Tarn::UnpackRequest request;
        request.archivePath = zipPath(entries);
        request.destination = destination();
        request.limits.mostFolders = c.mostFolders;
        request.limits.largestTotalBytes = c.largestTotalBytes;
        qint64 lastWritten = 0;
        qint64 lastTotal = 0;
        // Keeps the last report alone. At the end the written bytes must equal the announced
        // total, or a progress display would stop short of the end or run past it.
        request.progress = [&](qint64 written, qint64 total) {
            lastWritten = written;
            lastTotal = total;
        };
        const QString reason = Tarn::unpackZipThroughModule(request);
        EXPECT_EQ(reason.isEmpty(), c.unpacks) << c.what << ": " << reason.toStdString();
        EXPECT_EQ(QFileInfo::exists(destination()), c.unpacks) << c.what;
        if (!c.unpacks) continue;
        EXPECT_EQ(lastTotal, unpacked) << c.what;
        EXPECT_EQ(lastWritten, unpacked) << c.what;
        EXPECT_EQ(updater_tests::readFile(destination() + QStringLiteral("/A/B/z")), "zzzz") << c.what;
    }
}

// The reader gives one entry for any number of directory records that
// point at one local header, after reading them all: the records are held
// to the entry limit, whatever the end record says they are.
TEST_F(ZipShellTest, DirectoryRecordsPastTheEntryLimitAreRefusedWhereverTheyPoint) {
    const ZipEntry entry{QStringLiteral("App/quorvane"), ZipEntry::File, "new program"};
    // One more than the limit; the refusal text below gives that limit as 10000.
    const int tooMany = int(platform::ArchiveLimits::kMostEntries) + 1;
    // Both numbers are held to the limit by themselves: 10001 records that claim to be one are
    // refused, and so are 2 records that claim to be 10001. The last row stays below it in both,
    // and its two records give one ordinary file.
    const struct {
        const char* what;
        int copies;
        int declared;
        bool refused;
    } cases[] = {
        {"counted in the end record", tooMany, -1, true},
        {"end record says one", tooMany, 1, true},
        {"end record says more than there are", 2, tooMany, true},
        {"two records, one entry", 2, -1, false},
    };
    for (const auto& c : cases) {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        const QString archive = dir_.filePath(QStringLiteral("update.zip"));
        ASSERT_TRUE(
            writeFile(archive, updater_tests::makeZipWithRepeatedRecord(entry, c.copies, c.declared)));
        Tarn::ZipShell zipper(1);
        QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
        unpack(zipper, archive, destination());
        if (!c.refused) {
            EXPECT_EQ(errors.count(), 0) << c.what << ": " << zipper.LastErrorText().toStdString();
            EXPECT_EQ(updater_tests::readFile(destination() + QStringLiteral("/App/quorvane")),
                      "new program");
            continue;
        }
        EXPECT_EQ(errors.count(), 1) << c.what;
        EXPECT_EQ(zipper.LastErrorText(), QStringLiteral("The archive holds more than 10000 entries"))
            << c.what;
        EXPECT_EQ(everything(), QStringList{QStringLiteral("update.zip")}) << c.what;
    }
}

// A link refused for meeting another link of the archive says so.
TEST_F(ZipShellTest, ALinkIsRefusedWithTheReasonThatHolds) {
    // The name at the end of each reason is that of the refused link, not of the link it meets. In
    // the second row "../second" counts from App and so leads to the link at the top. In the last
    // row the first ".." reaches the destination and the second leaves it, with no other link
    // involved.
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
        const char* reason;
    } cases[] = {
        {"link pointing at a later link",
         {{QStringLiteral("first"), ZipEntry::Link, "second"},
          {QStringLiteral("second"), ZipEntry::Link, "."}},
         "Link points at another link: first"},
        {"link pointing at an earlier link",
         {{QStringLiteral("App/"), ZipEntry::Folder},
          {QStringLiteral("second"), ZipEntry::Link, "App"},
          {QStringLiteral("App/first"), ZipEntry::Link, "../second"}},
         "Link points at another link: App/first"},
        {"link climbing through a link",
         {{QStringLiteral("a/b/c/d/l1"), ZipEntry::Link, "../../../.."},
          {QStringLiteral("out"), ZipEntry::Link, "a/b/c/d/l1/../escaped"}},
         "Link points at another link: out"},
        {"escaping link",
         {{QStringLiteral("App/link"), ZipEntry::Link, "../../escaped"}},
         "Link leaves the destination: App/link"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expectRefused(c.entries, ZipCompression::Store, c.what), QString::fromLatin1(c.reason))
            << c.what;
}

// Work on the unpacked folder runs in the unpacking's background work,
// before the outcome event, and Close stops it and waits for it.
TEST_F(ZipShellTest, WorkAfterUnpackingRunsInTheBackgroundAndCloseStopsIt) {
    const QString archive = zipPath({{QStringLiteral("App/quorvane"), ZipEntry::File, "new program"}});
    Tarn::ZipShell zipper(1);
    QSignalSpy done(&zipper, &Tarn::ZipShell::DecompressCompleted);
    QSignalSpy errors(&zipper, &Tarn::ZipShell::Error);
    // Starts as true so that a callback that never ran cannot pass as one on another thread. The
    // flags are atomic because the background thread sets them while this one reads.
    std::atomic<bool> onMainThread{true};
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> holdUntilCancelled{false};
    QString seenFolder;
    // Set once and still in force for the second run. It refers to locals of this test, so the
    // background work must have ended before they go.
    zipper.SetAfterUnpacking(
        [&](const QString& folder, const platform::BackgroundWork::CancelFlag& cancelled) {
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            // Stored before started is set, so a thread that sees started as true can read the
            // plain string.
            seenFolder = folder;
            started = true;
            // The first run passes straight through. The second stays here until Close raises the
            // flag, which makes certain that Close meets work in progress.
            if (holdUntilCancelled) testing_support::holdUntil([&] { return cancelled.load(); });
            sawCancel = cancelled.load();
        });

    unpack(zipper, archive, destination());
    EXPECT_TRUE(started);
    EXPECT_FALSE(onMainThread);
    EXPECT_EQ(seenFolder, destination());
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(errors.count(), 0) << zipper.LastErrorText().toStdString();

    // Still true from the first run; without the reset the wait below would end before the second
    // callback had begun.
    started = false;
    holdUntilCancelled = true;
    zipper.Decompress(archive, destination());
    // Close may come only once the callback is running: a cancel before that could stop the
    // unpacking itself, and the callback would not be tested.
    ASSERT_TRUE(testing_support::waitUntil([&] { return started.load(); }, kWaitMs));
    zipper.Close();
    EXPECT_TRUE(sawCancel);  // stopped by the cancel, not held until it gave up
    EXPECT_FALSE(zipper.IsRunning());
    QCoreApplication::processEvents();  // the work has ended: whatever it posted is queued
    // The 1 is the completion of the first run; the cancelled second run adds neither a success
    // nor an error.
    EXPECT_EQ(done.count() + errors.count(), 1);
}

}  // namespace

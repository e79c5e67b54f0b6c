// Replacing a file whole: the content lands complete, owner-only, and a link
// standing at the name is replaced rather than followed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Files.h"

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// lstat describes a link itself rather than its target, which the link test relies on. For a
// missing path info stays zeroed and the result is 0.
mode_t modeOf(const QString& path) {
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode;
}

}  // namespace

TEST(Files, ReplaceFileWritesTheWholeContentOwnerOnlyAndLeavesNoScratchFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.txt"));
    ASSERT_TRUE(writeFile(path, "old content that is longer than the new one"));
    // The old file starts out readable by others, so 0600 afterwards must come from replaceFile
    // and not from what stood there before.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    // 3145735 bytes: large, and 7 past a round size, so a tail lost by writing in whole blocks
    // would show.
    const QByteArray content(3 * 1024 * 1024 + 7, 'q');
    ASSERT_TRUE(platform::replaceFile(path, content));

    EXPECT_EQ(readAll(path), content);
    EXPECT_EQ(modeOf(path) & 0777, 0600u);
    // Hidden files are listed too, so a scratch file with a leading dot would be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("prefs.txt")});
}

TEST(Files, ReplaceFileReplacesALinkAndNeverWritesWhereItPoints) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(writeFile(target, "keep me"));
    const QString path = dir.filePath(QStringLiteral("Updater.log"));
    ASSERT_TRUE(QFile::link(target, path));

    ASSERT_TRUE(platform::replaceFile(path, "new"));

    EXPECT_FALSE(S_ISLNK(modeOf(path)));
    EXPECT_EQ(readAll(path), QByteArray("new"));
    // Had the link been followed, the new text would have landed here.
    EXPECT_EQ(readAll(target), QByteArray("keep me"));
}

TEST(Files, ReplaceFileInAMissingFolderFailsAndCreatesNothing) {
    QTemporaryDir dir;
    EXPECT_FALSE(platform::replaceFile(dir.filePath(QStringLiteral("missing/prefs.txt")), "x"));
    // Folders are listed as well: the missing one must not be made on the way.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(Files, WriteAllReportsAFailedWrite) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("out")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::writeAll(fd, "abc", 3));
    ::close(fd);
    // Nothing is opened between the close and this call, so the number does not yet stand for
    // another file.
    EXPECT_FALSE(platform::writeAll(fd, "abc", 3));  // closed: nothing can be written
    const int readOnly = ::open(path.constData(), O_RDONLY);
    EXPECT_FALSE(platform::writeAll(readOnly, "abc", 3));
    ::close(readOnly);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("out"))), QByteArray("abc"));
}

TEST(OpenRegularFile, OnlyARegularFileOpensAndNothingWaits) {
    QTemporaryDir dir;
    const QString regular = dir.filePath("regular");
    ASSERT_TRUE(writeFile(regular, "text"));
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(regular, link));
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A plain open of a pipe waits for the other end, so a helper that waited would hang the test
    // at the two pipe rows instead of failing it. A link is refused even though its target is a
    // regular file, and O_CREAT makes no difference to that.
    const struct {
        const char* name;
        QString path;
        int flags;
        bool opens;
    } cases[] = {
        {"regular file, read", regular, O_RDONLY, true},
        {"regular file, append", regular, O_WRONLY | O_APPEND, true},
        {"new file", dir.filePath("new"), O_WRONLY | O_CREAT, true},
        {"missing file", dir.filePath("missing"), O_RDONLY, false},
        {"link to a regular file", link, O_RDONLY, false},
        {"link, creating", link, O_WRONLY | O_CREAT, false},
        {"pipe, read", fifo, O_RDONLY, false},
        {"pipe, write", fifo, O_WRONLY | O_CREAT, false},
        {"folder", dir.path(), O_RDONLY, false},
        {"device", QStringLiteral("/dev/null"), O_RDONLY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = platform::openRegularFile(c.path, c.flags);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd < 0) continue;
        // With close-on-exec set, a program started by this process does not inherit the
        // descriptor.
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        // The descriptor blocks as an ordinary one does.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        close(fd);
    }
    // The call passes no mode, so the owner-only mode of a new file is the helper's own choice.
    EXPECT_EQ(modeOf(dir.filePath("new")) & 0777, 0600u);
    // Neither the append row nor the refused link rows may truncate the file.
    EXPECT_EQ(readAll(regular), QByteArray("text"));
}

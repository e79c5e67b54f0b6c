#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "kits/QStringPrinter.h"
#include "updater/ModuleHelpers.h"

namespace {

QString makeFile(const QString& path, const QByteArray& content = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

void makeReadOnly(const QString& path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
}

struct HashCase {
    const char* name;
    qint64 size;  // -1: no file
};
class HashOfFiles : public ::testing::TestWithParam<HashCase> {};
TEST_P(HashOfFiles, MatchOnePassOverTheBytes) {
    QTemporaryDir folder;
    const QString path = folder.filePath("f");
    QByteArray content;
    if (GetParam().size >= 0) {
        content.resize(GetParam().size);
        for (qint64 i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 1000);
        makeFile(path, content);
    }
    const QString expected =
        GetParam().size < 0
            ? QString()
            : QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(Tarn::HashOfFile(path), expected);
}
INSTANTIATE_TEST_SUITE_P(Table, HashOfFiles,
                         ::testing::Values(HashCase{"Empty", 0}, HashCase{"OneChunk", 1000000},
                                           HashCase{"ThreeChunks", 2500000}, HashCase{"Missing", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HashOfFile, EmptyFileIsTheDigestOfNoBytesAndAFolderOrNothingIsEmpty) {
    QTemporaryDir folder;
    EXPECT_EQ(Tarn::HashOfFile(makeFile(folder.filePath("e"), "")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Tarn::HashOfFile(folder.path()), QString());
    EXPECT_EQ(Tarn::HashOfFile(QString()), QString());
}

// The update window drops a hash under way when the member cancels.
TEST(HashOfFile, GivesUpWhenCancelled) {
    QTemporaryDir folder;
    const QString path = makeFile(folder.filePath("f"), QByteArray(2500000, 'x'));
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(Tarn::HashOfFile(path, &cancelled), QString());
    const std::atomic<bool> running{false};
    EXPECT_FALSE(Tarn::HashOfFile(path, &running).isEmpty());
}

TEST(TemporaryFolder, TwoCallsGiveTwoEmptyPrivateFolders) {
    const QString first = Tarn::GetTemporaryFolder();
    const QString second = Tarn::GetTemporaryFolder();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QDir(first).isEmpty());
    EXPECT_EQ(QFileInfo(first).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(first).removeRecursively();
    QDir(second).removeRecursively();
}

TEST(DeleteRecursive, LeavesAReadOnlyFileAndTheFoldersAboveIt) {
    QTemporaryDir root;
    const QString tree = root.filePath("tree");
    makeFile(tree + "/a/b/keep.txt");
    makeFile(tree + "/a/b/gone.txt");
    makeFile(tree + "/c/gone.txt");
    makeReadOnly(tree + "/a/b/keep.txt");
    Tarn::DeleteRecursive(tree);
    EXPECT_TRUE(QFileInfo::exists(tree + "/a/b/keep.txt"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/a/b/gone.txt"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/c"));
}

// A missing item or an empty path deletes nothing around it, not even the
// working folder that an empty path could be taken for.
TEST(DeleteRecursive, AMissingOrEmptyPathDeletesNothing) {
    QTemporaryDir root;
    const QString kept = makeFile(root.filePath("work/kept.txt"));
    const QString keptBelow = makeFile(root.filePath("work/sub/kept.txt"));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.filePath("work")));
    for (const QString& path : {root.filePath("work/missing"), root.filePath("work/missing/"), QString(),
                                QStringLiteral("missing"), QStringLiteral("sub/missing/x")})
        Tarn::DeleteRecursive(path);
    QDir::setCurrent(saved);
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(QFileInfo::exists(keptBelow));
}

// A link whose target is gone is itself an item to delete; the folder it sits in stays.
TEST(DeleteRecursive, DeletesALinkWhoseTargetIsGone) {
    QTemporaryDir root;
    const QString link = root.filePath("dangling");
    ASSERT_TRUE(QFile::link(root.filePath("gone"), link));
    ASSERT_TRUE(QFileInfo(link).isSymLink());
    Tarn::DeleteRecursive(link);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(root.path()).isDir());
}

TEST(DeleteRecursive, DeletesLinksWithoutFollowingThem) {
    QTemporaryDir root;
    const QString outside = makeFile(root.filePath("outside/precious.txt"));
    const QString tree = root.filePath("tree");
    QDir().mkpath(tree);
    ASSERT_TRUE(QFile::link(root.filePath("outside"), tree + "/link"));
    Tarn::DeleteRecursive(tree);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// Builds folder after folder relative to the last one, as no full path
// reaches that deep; a file at the bottom.
void makeDeepTree(const QString& top, int levels, const char* bottomFile = "bottom.txt") {
    QDir().mkpath(top);
    int fd = open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        ASSERT_EQ(mkdirat(fd, "deep", 0755), 0);
        const int below = openat(fd, "deep", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = below;
    }
    ASSERT_GE(fd, 0);
    const int file = openat(fd, bottomFile, O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(file, 0);
    close(file);
    close(fd);
}

TEST(DeleteRecursive, RemovesATreeDeeperThanAPathCanReach) {
    QTemporaryDir root;
    const QString tree = root.filePath("tree");
    const int levels = 2 * PATH_MAX / 5;  // "deep/" a level: paths twice as long as PATH_MAX
    makeDeepTree(tree, levels);
    Tarn::DeleteRecursive(tree);
    EXPECT_FALSE(QFileInfo::exists(tree));
    if (QFileInfo::exists(tree)) QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), tree});
}

TEST(DeleteDSStore, DeletesFilesInAnyCaseAndWalksFoldersOfThatName) {
    QTemporaryDir root;
    makeFile(root.filePath("a/.DS_Store"));
    makeFile(root.filePath("a/.ds_store"));
    makeFile(root.filePath(".DS_Store/inner/.DS_STORE"));
    makeFile(root.filePath("a/keep"));
    Tarn::DeleteDSStoreRecursive(root.path());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("a/.DS_Store")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("a/.ds_store")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath(".DS_Store/inner/.DS_STORE")));
    EXPECT_TRUE(QFileInfo(root.filePath(".DS_Store")).isDir());
    EXPECT_TRUE(QFileInfo::exists(root.filePath("a/keep")));
    Tarn::DeleteDSStoreRecursive(root.filePath("a/keep"));  // a file: nothing happens
    EXPECT_TRUE(QFileInfo::exists(root.filePath("a/keep")));
}

// Whether the bottom folder of makeDeepTree holds name.
bool atTheBottom(const QString& top, int levels, const char* name) {
    int fd = open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        const int below = openat(fd, "deep", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = below;
    }
    struct stat status {};
    const bool found = fd >= 0 && fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (fd >= 0) close(fd);
    return found;
}

TEST(DeleteDSStore, ReachesTheBottomOfATreeDeeperThanAPathCanReach) {
    QTemporaryDir root;
    const QString tree = root.filePath("tree");
    const int levels = 2 * PATH_MAX / 5;
    makeDeepTree(tree, levels, ".DS_Store");
    ASSERT_TRUE(atTheBottom(tree, levels, ".DS_Store"));
    Tarn::DeleteDSStoreRecursive(tree);
    EXPECT_FALSE(atTheBottom(tree, levels, ".DS_Store"));
    Tarn::DeleteRecursive(tree);
    if (QFileInfo::exists(tree)) QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), tree});
}

TEST(DeleteDSStore, ACancelledWalkLeavesTheFilesAndLinksAreNotFollowed) {
    QTemporaryDir root;
    QTemporaryDir outside;
    makeFile(root.filePath("a/.DS_Store"));
    makeFile(root.filePath(".DS_Store"));
    makeFile(outside.filePath("inner/.DS_Store"));
    ASSERT_TRUE(QFile::link(outside.filePath("inner"), root.filePath("a/elsewhere")));
    const std::atomic<bool> cancelled{true};
    Tarn::DeleteDSStoreRecursive(root.path(), &cancelled);
    EXPECT_TRUE(QFileInfo::exists(root.filePath("a/.DS_Store")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(".DS_Store")));
    const std::atomic<bool> going{false};
    Tarn::DeleteDSStoreRecursive(root.path(), &going);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("a/.DS_Store")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath(".DS_Store")));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("inner/.DS_Store")));
}

TEST(IsWriteableRecursive, OneReadOnlyFileDeepInTheTreeMakesItFalse) {
    QTemporaryDir root;
    EXPECT_TRUE(Tarn::IsWriteableRecursive(root.path()));  // empty and writeable
    makeFile(root.filePath("a/b/c/deep.txt"));
    EXPECT_TRUE(Tarn::IsWriteableRecursive(root.path()));
    makeReadOnly(root.filePath("a/b/c/deep.txt"));
    EXPECT_FALSE(Tarn::IsWriteableRecursive(root.path()));
    EXPECT_FALSE(Tarn::IsWriteableRecursive(root.filePath("a/b/c/deep.txt")));
    EXPECT_FALSE(Tarn::IsWriteableRecursive(QString()));
}

TEST(IsWriteableRecursive, ALinkCycleEndsTheWalk) {
    QTemporaryDir root;
    QDir().mkpath(root.filePath("a/b"));
    ASSERT_TRUE(QFile::link(root.filePath("a"), root.filePath("a/b/loop")));
    EXPECT_TRUE(Tarn::IsWriteableRecursive(root.path()));
    Tarn::DeleteDSStoreRecursive(root.path());
    Tarn::DeleteRecursive(root.filePath("a"));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("a")));
}

}  // namespace

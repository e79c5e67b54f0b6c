// A helper program gets from this process only what it is meant to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <map>
#include <string>

#include "EventWait.h"
#include "platform/ChildProcess.h"

namespace {

// A descriptor of this process's, opened without close-on-exec as a
// library might: exec alone would hand it on.
class HeldFile {
public:
    explicit HeldFile(const QString& path)
        : fd_(::open(path.toLocal8Bit().constData(), O_CREAT | O_RDWR, 0600)) {}
    ~HeldFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool passesOnExec() const { return fd_ >= 0 && (::fcntl(fd_, F_GETFD) & FD_CLOEXEC) == 0; }

private:
    int fd_;
};

// The descriptors an `ls -l` of a /proc/<pid>/fd lists, with what each is.
std::map<int, QByteArray> descriptorsListed(const QByteArray& listing) {
    std::map<int, QByteArray> listed;
    for (const QByteArray& line : listing.split('\n')) {
        const qsizetype arrow = line.indexOf(" -> ");
        if (arrow < 0) continue;
        const QByteArray before = line.left(arrow);
        listed[before.mid(before.lastIndexOf(' ') + 1).toInt()] = line.mid(arrow + 4);
    }
    return listed;
}

TEST(ChildProcess, TheProgramHasOnlyItsStandardDescriptorsFromThisProcess) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString heldPath = folder.filePath(QStringLiteral("held-open"));
    const HeldFile held(heldPath);
    ASSERT_TRUE(held.passesOnExec());

    platform::ChildProcess child;
    ASSERT_TRUE(
        child.start(QStringLiteral("/bin/ls"), {QStringLiteral("-l"), QStringLiteral("/proc/self/fd")}))
        << child.error().toStdString();
    QByteArray listing;
    ASSERT_TRUE(testing_support::waitFor(
        "the listing", [&] { return !child.readSome(listing, 10); }, testing_support::kProcessWaitMs,
        [&] { return listing.toStdString(); }));
    const qint64 childPid = child.pid();
    EXPECT_EQ(child.waitForEnd(), 0);

    const std::map<int, QByteArray> listed = descriptorsListed(listing);
    for (const int standard : {0, 1, 2}) EXPECT_EQ(listed.count(standard), 1u) << standard;
    // Past those three, only the folder the listing reads.
    for (const auto& [fd, what] : listed) {
        if (fd <= 2) continue;
        EXPECT_EQ(what.toStdString(), "/proc/" + std::to_string(childPid) + "/fd")
            << fd << " in " << listing.toStdString();
    }
    EXPECT_FALSE(listing.contains(heldPath.toLocal8Bit())) << listing.toStdString();
}

}  // namespace

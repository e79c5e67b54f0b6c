/*
 * Keeps a downloaded installer on disk from its first byte to its start. InstallerDraft collects
 * the bytes in an unnamed file, or in memory, and hashes them as they come; checkInstaller()
 * compares size and MD5, and only then should place() give the file a name. InstallerLauncher
 * starts that path, and removeEarlierInstallers() clears old ones at a later check. Everything
 * that writes first goes through folderIsPrivate(), and both ways of naming a file walk the same
 * candidate() names without replacing an entry.
 */
#include "feedupdater/Installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "core/AppSettings.h"
#include "platform/Files.h"

namespace feedupdater {
namespace {

// A bound for the free-name search: a folder this full is not usable.
constexpr int kLastCandidate = 9999;

// Creates the folder if needed, then judges what is really there; the result of mkpath is not
// needed because lstat fails when nothing was made. lstat does not follow a link in the last
// place, so a link to a folder counts as no folder and is refused.
bool folderIsPrivate(const QString& folder, QString* why) {
    QDir().mkpath(folder);
    struct stat info {};
    if (lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        if (why) *why = QStringLiteral("cannot read the installer folder");
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        if (why) *why = QStringLiteral("the installer folder is not a folder of this user");
        return false;
    }
    // Any group or other bit asks for a chmod: 0755 & 077 is 055, so the mode is tightened, while
    // 0700 gives 0 and is left as it is.
    if ((info.st_mode & 077) != 0 && chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        if (why) *why = QStringLiteral("the installer folder cannot be made private");
        return false;
    }
    return true;
}

// Matches the names candidate() makes, such as "install.exe" and "install12.exe". Keep the two in
// step, or removeEarlierInstallers() leaves files behind.
bool isInstallerName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^install[0-9]*\\.exe$"));
    return pattern.match(name).hasMatch();
}

using FileId = std::pair<dev_t, ino_t>;

// Device and inode name a file whatever path leads to it, so a running installer is recognised
// under another name too. A failed stat gives no id, which callers take as nothing to note.
std::optional<FileId> idOf(const QByteArray& path, bool followLink) {
    struct stat info {};
    if ((followLink ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info)) != 0) return {};
    return FileId{info.st_dev, info.st_ino};
}

// The files processes of this user run, hold open or were started with (a
// script's interpreter names it on its command line).
std::set<FileId> filesInUse() {
    std::set<FileId> inUse;
    const QDir processes(QStringLiteral("/proc"));
    for (const QString& pid : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Entries such as "self" or "sys" convert to 0 and are passed over; process folders are
        // plain positive numbers.
        if (pid.toLongLong() <= 0) continue;
        const QByteArray root = "/proc/" + pid.toLatin1();
        // A process may end during the walk, or belong to another user; its links then cannot be
        // read and it adds nothing.
        if (auto id = idOf(root + "/exe", true)) inUse.insert(*id);
        for (const QString& fd : QDir(QString::fromLatin1(root + "/fd"))
                                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (auto id = idOf(root + "/fd/" + fd.toLatin1(), true)) inUse.insert(*id);
        QFile cmdline(QString::fromLatin1(root + "/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        // Arguments are separated by NUL bytes. A relative one is resolved in that process's own
        // working folder: "install1.exe" of process 42 is looked up as /proc/42/cwd/install1.exe.
        for (const QByteArray& argument : cmdline.read(64 * 1024).split('\0'))
            if (argument.contains("install"))
                if (auto id = idOf(argument.startsWith('/') ? argument : root + "/cwd/" + argument, true))
                    inUse.insert(*id);
    }
    return inUse;
}

// Returned by reference so that install() can exchange the pointer itself.
std::shared_ptr<InstallerLauncher>& installedLauncher() {
    static std::shared_ptr<InstallerLauncher> launcher = std::make_shared<InstallerLauncher>();
    return launcher;
}

}  // namespace

// lengthFromText() gives 0 for a missing number and -1 for one out of range, so both fail here.
bool announcedLengthValid(qint64 length) { return length > 0 && length <= kLargestInstallerBytes; }

InstallerVerdict checkInstaller(qint64 size, const QByteArray& md5Hex, qint64 expectedLength,
                                const QString& checksum) {
    if (size != expectedLength) return InstallerVerdict::WrongLength;
    // The test for an empty checksum stands on its own so that an empty md5Hex could not match it.
    if (checksum.isEmpty() || checksum.compare(QLatin1String(md5Hex), Qt::CaseInsensitive) != 0)
        return InstallerVerdict::WrongChecksum;
    return InstallerVerdict::Ok;
}

InstallerVerdict checkInstaller(const QByteArray& bytes, qint64 expectedLength, const QString& checksum) {
    return checkInstaller(bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(),
                          expectedLength, checksum);
}

QString installerFolder() { return QDir(core::dataFolderPath()).filePath(QStringLiteral("Updates")); }

static QString candidate(const QString& folder, int n) {
    return QDir(folder).filePath(n == 0 ? QStringLiteral("install.exe")
                                        : QStringLiteral("install%1.exe").arg(n));
}

QString writeInstaller(const QString& folder, const QByteArray& bytes, QString* why) {
    if (!folderIsPrivate(folder, why)) return {};
    for (int n = 0; n <= kLastCandidate; ++n) {
        const QString path = candidate(folder, n);
        // O_CREAT with O_EXCL fails with EEXIST on any entry of that name, even a dangling link,
        // so the loop moves on instead of writing through it.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        if (fd < 0 && errno == EEXIST) continue;
        // Any other error, such as a full disk, would meet the next name as well, so the search
        // ends here.
        if (fd < 0) {
            if (why) *why = QString::fromLocal8Bit(strerror(errno));
            return {};
        }
        const bool written = platform::writeAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
        const bool closed = ::close(fd) == 0;
        // close() can report a write error that came late, so both results count; otherwise the
        // partial file is removed.
        if (written && closed) return path;
        ::unlink(QFile::encodeName(path).constData());
        if (why) *why = QStringLiteral("the installer could not be written whole");
        return {};
    }
    if (why) *why = QStringLiteral("no free installer name");
    return {};
}

void removeEarlierInstallers(const QString& folder) {
    QStringList leftBehind;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
        if (isInstallerName(name)) leftBehind << QDir(folder).filePath(name);
    if (leftBehind.isEmpty()) return;
    // Only looked for once there is something to remove.
    const std::set<FileId> inUse = filesInUse();
    for (const QString& path : leftBehind) {
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        // Compared by identity, not by path, since filesInUse() may have met the file under
        // another name.
        if (inUse.count(FileId{info.st_dev, info.st_ino}) != 0) continue;
        ::unlink(native.constData());
    }
}

// Two states are kept apart: failed_ means the draft is lost, while fd_ of -1 without failed_
// means the bytes are gathered in memory_.
InstallerDraft::InstallerDraft(QString folder) : folder_(std::move(folder)) {
    if (!folderIsPrivate(folder_, nullptr)) {
        failed_ = true;
        return;
    }
    // A refusal here is no failure: append() then fills memory_ and place() hands it to
    // writeInstaller().
    fd_ = ::open(QFile::encodeName(folder_).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0700);
}

// Closing an unnamed file that was never linked frees its space; there is no path to remove.
InstallerDraft::~InstallerDraft() {
    if (fd_ >= 0) ::close(fd_);
}

bool InstallerDraft::append(const char* data, qint64 bytes) {
    if (failed_) return false;
    if (fd_ >= 0) {
        failed_ = !platform::writeAll(fd_, data, static_cast<size_t>(bytes));
    } else {
        memory_.append(data, static_cast<qsizetype>(bytes));
    }
    // A failure sticks, and hash and size grow only after the bytes were kept, so md5Hex() and
    // size() describe exactly what place() would name.
    if (failed_) return false;
    md5_.addData(QByteArrayView(data, static_cast<qsizetype>(bytes)));
    size_ += bytes;
    return true;
}

QString InstallerDraft::place(QString* why) {
    if (failed_) {
        if (why) *why = QStringLiteral("the installer could not be kept");
        return {};
    }
    if (fd_ < 0) return writeInstaller(folder_, memory_, why);
    // Checked again because the folder may have changed while the download ran.
    if (!folderIsPrivate(folder_, why)) return {};
    ::fchmod(fd_, 0700);
    // An unnamed file has no path of its own; its entry under /proc/self/fd stands in, and linkat
    // must follow that link to reach the file.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    for (int n = 0; n <= kLastCandidate; ++n) {
        const QString path = candidate(folder_, n);
        // A new name for the unnamed file; an existing entry (a link too) is never replaced.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            // Closed for writing, or starting it would find the file busy.
            const bool closed = ::close(fd_) == 0;
            // Cleared at once so that the destructor does not close the same number again.
            fd_ = -1;
            if (closed) return path;
            ::unlink(QFile::encodeName(path).constData());
            if (why) *why = QStringLiteral("the installer could not be written whole");
            return {};
        }
        if (errno == EEXIST) continue;
        if (why) *why = QString::fromLocal8Bit(strerror(errno));
        return {};
    }
    if (why) *why = QStringLiteral("no free installer name");
    return {};
}

int InstallerLauncher::start(const QString& path) {
    if (::access(QFile::encodeName(path).constData(), X_OK) != 0) return errno != 0 ? errno : EACCES;
    QProcess process;
    process.setProgram(path);
    process.setArguments({});
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    qint64 pid = 0;
    // QProcess::FailedToStart has the value 0, so 1 is added to keep every failure apart from
    // success.
    if (!process.startDetached(&pid)) return static_cast<int>(process.error()) + 1;
    return 0;
}

// Only asks the event loop to end; the caller's remaining code still runs.
void InstallerLauncher::quit() { QCoreApplication::exit(0); }

InstallerLauncher& InstallerLauncher::current() { return *installedLauncher(); }

// A null launcher brings back the default one, so current() can always dereference the pointer.
void InstallerLauncher::install(std::shared_ptr<InstallerLauncher> launcher) {
    installedLauncher() = launcher ? std::move(launcher) : std::make_shared<InstallerLauncher>();
}

}  // namespace feedupdater

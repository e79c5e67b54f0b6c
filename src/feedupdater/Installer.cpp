#include "feedupdater/Installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>

#include "core/AppSettings.h"

namespace feedupdater {
namespace {

// A bound for the free-name search: a folder this full is not usable.
constexpr int kLastCandidate = 9999;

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
    if ((info.st_mode & 077) != 0 && chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        if (why) *why = QStringLiteral("the installer folder cannot be made private");
        return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

std::shared_ptr<InstallerLauncher>& installedLauncher() {
    static std::shared_ptr<InstallerLauncher> launcher = std::make_shared<InstallerLauncher>();
    return launcher;
}

}  // namespace

bool announcedLengthValid(qint64 length) { return length > 0 && length <= kLargestInstallerBytes; }

InstallerVerdict checkInstaller(const QByteArray& bytes, qint64 expectedLength, const QString& checksum) {
    if (bytes.size() != expectedLength) return InstallerVerdict::WrongLength;
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    if (checksum.isEmpty() || checksum.compare(QLatin1String(digest), Qt::CaseInsensitive) != 0)
        return InstallerVerdict::WrongChecksum;
    return InstallerVerdict::Ok;
}

QString installerFolder() { return QDir(core::dataFolderPath()).filePath(QStringLiteral("Updates")); }

QString writeInstaller(const QString& folder, const QByteArray& bytes, QString* why) {
    if (!folderIsPrivate(folder, why)) return {};
    for (int n = 0; n <= kLastCandidate; ++n) {
        const QString name = n == 0 ? QStringLiteral("install.exe") : QStringLiteral("install%1.exe").arg(n);
        const QString path = QDir(folder).filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            if (why) *why = QString::fromLocal8Bit(strerror(errno));
            return {};
        }
        const bool written = writeAll(fd, bytes);
        const bool closed = ::close(fd) == 0;
        if (written && closed) return path;
        ::unlink(QFile::encodeName(path).constData());
        if (why) *why = QStringLiteral("the installer could not be written whole");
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
    if (!process.startDetached(&pid)) return static_cast<int>(process.error()) + 1;
    return 0;
}

void InstallerLauncher::quit() { QCoreApplication::exit(0); }

InstallerLauncher& InstallerLauncher::current() { return *installedLauncher(); }

void InstallerLauncher::install(std::shared_ptr<InstallerLauncher> launcher) {
    installedLauncher() = launcher ? std::move(launcher) : std::make_shared<InstallerLauncher>();
}

}  // namespace feedupdater

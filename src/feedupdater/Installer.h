#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <memory>

#include "kits/NetworkPolicy.h"

namespace feedupdater {

// Lengths an installer may announce: 1 byte up to the largest download
// any road of the program accepts.
inline constexpr qint64 kLargestInstallerBytes = kits::NetworkPolicy::kLargestDownloadBytes;
bool announcedLengthValid(qint64 length);

enum class InstallerVerdict { Ok, WrongLength, WrongChecksum };
// Length first, then the MD5 (hex, any letter case). An empty checksum never matches.
InstallerVerdict checkInstaller(qint64 size, const QByteArray& md5Hex, qint64 expectedLength,
                                const QString& checksum);
InstallerVerdict checkInstaller(const QByteArray& bytes, qint64 expectedLength, const QString& checksum);

// The private folder installers are written to: "Updates" in the
// program's data folder, made owner-only.
QString installerFolder();

// Writes bytes to the first free name ("install.exe", "install1.exe", ...)
// in folder, created exclusively without following links, executable by the
// owner only. The folder must be a real folder of this user that nobody else
// can enter. Returns the file's path, or "" (why says what failed).
QString writeInstaller(const QString& folder, const QByteArray& bytes, QString* why = nullptr);

// Removes the installers earlier updates left in folder ("install.exe",
// "installN.exe"), but never one that a process runs or holds open. Links
// and files of other users are left alone.
void removeEarlierInstallers(const QString& folder);

// The installer as it arrives: an unnamed file in the private folder,
// hashed as it grows (memory where the file system has no unnamed files).
// Only place() gives it a name; dropped unplaced it leaves nothing behind,
// so a download that fails its checks never shows up as a file.
class InstallerDraft {
public:
    explicit InstallerDraft(QString folder);
    ~InstallerDraft();
    InstallerDraft(const InstallerDraft&) = delete;
    InstallerDraft& operator=(const InstallerDraft&) = delete;

    // False once the folder is unusable or a write failed.
    bool usable() const { return !failed_; }
    bool append(const char* data, qint64 bytes);
    qint64 size() const { return size_; }
    QByteArray md5Hex() const { return md5_.result().toHex(); }
    // Names the file with the first free name, exclusively; its path, or "".
    QString place(QString* why = nullptr);

private:
    QString folder_;
    int fd_ = -1;
    QByteArray memory_;
    QCryptographicHash md5_{QCryptographicHash::Md5};
    qint64 size_ = 0;
    bool failed_ = false;
};

// How the installer is started and the program ended: the one seam tests replace.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Starts the file detached, without a shell; 0 on success, else an error code.
    virtual int start(const QString& path);
    // Ends the program (exit code 0).
    virtual void quit();

    static InstallerLauncher& current();
    static void install(std::shared_ptr<InstallerLauncher> launcher);
};

}  // namespace feedupdater

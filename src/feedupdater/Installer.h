#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace feedupdater {

// Lengths an installer may announce: 1 byte up to 2 GiB.
inline constexpr qint64 kLargestInstallerBytes = qint64(2) * 1024 * 1024 * 1024;
bool announcedLengthValid(qint64 length);

enum class InstallerVerdict { Ok, WrongLength, WrongChecksum };
// Length first, then the MD5 (hex, any letter case). An empty checksum never matches.
InstallerVerdict checkInstaller(const QByteArray& bytes, qint64 expectedLength, const QString& checksum);

// The private folder installers are written to: "Updates" in the
// program's data folder, made owner-only.
QString installerFolder();

// Writes bytes to the first free name ("install.exe", "install1.exe", ...)
// in folder, created exclusively without following links, executable by the
// owner only. The folder must be a real folder of this user that nobody else
// can enter. Returns the file's path, or "" (why says what failed).
QString writeInstaller(const QString& folder, const QByteArray& bytes, QString* why = nullptr);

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

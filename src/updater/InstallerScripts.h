#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Tarn {

// What an installer script is filled with.
struct InstallerScriptValues {
    QString appName;             // file name of the running executable
    QString appParent;           // folder that holds it
    QString appVersion;          // the running version, e.g. "1.0d69_64-bit"
    QString newAppName;          // the new version's executable name
    QString newAppParent;        // folder that holds the new version's items
    QString tempFolder;          // folder that holds the script
    QString decompressedFolder;  // folder the archive was unpacked into
    QString pidFile;             // the script goes ahead once this is gone
    qint64 processId = 0;        // and this process has ended (Linux only)
    QStringList manifest;        // the new version's items besides its executable
};

// A path as the scripts get it: without trailing separators, no quotes.
QString ShellPathQuote(const QString& path);
// The text in double quotes, unchanged inside.
QString ShellQuote(const QString& text);
// The text as one POSIX shell word: single quotes, a quote inside as '\''.
QString ShellWord(const QString& text);

// "tarn_updater.bat": the batch script with CR LF line ends.
QByteArray WindowsInstallerScript(const InstallerScriptValues& values);
// The macOS fill of the same template: quoted values, LF line ends.
QByteArray MacInstallerScript(const InstallerScriptValues& values);
// The installer this program runs: a POSIX shell script, every value one
// single-quoted word, LF line ends.
QByteArray LinuxInstallerScript(const InstallerScriptValues& values);

}  // namespace Tarn

#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace updater_tests {

// The whole content of a file; empty when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes bytes to path, making its folder first; false when it cannot.
inline bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// What an installation left in the program's folder: the backup of the old
// program ("<name>-<time>"), its temp folder and the unpacked update.
inline QStringList installLeftovers(const QString& programFolder) {
    QStringList found;
    for (const QString& name : QDir(programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (name.startsWith(QLatin1String("quorvane-")) || name.contains(QLatin1String("decompressed")))
            found << name;
    return found;
}

// The id of a process that has ended already: what the installer script
// waits for in place of the running program. 0 when none could be started.
inline qint64 endedProcessId() {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    if (!shell.waitForFinished(10000)) return 0;
    return shell.readAllStandardOutput().trimmed().toLongLong();
}

}  // namespace updater_tests

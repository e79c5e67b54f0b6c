#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <string>

#include "EventWait.h"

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

// Where an installation stands, for a wait that ran out: the installer
// script's processes (those run from the program's temp folder), each with
// its state, and the last lines of its log.
inline std::string installerStanding(const QString& installedProgram) {
    std::string text;
    const QByteArray tempFolder = (installedProgram + QStringLiteral("-tempfolder")).toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(tempFolder))
            text += "installer " + testing_support::processState(pid) + "; ";
    }
    if (text.empty()) text = "no installer runs; ";
    const QList<QByteArray> log =
        readFile(installedProgram + QStringLiteral(" Update Log.txt")).trimmed().split('\n');
    return text + "its log ends: \"" +
           log.mid(std::max<qsizetype>(0, log.size() - 3)).join(" | ").toStdString() + '"';
}

// The id of a process that has ended already: what the installer script
// waits for in place of the running program. 0 when none could be started.
inline qint64 endedProcessId() {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    if (!testing_support::waitUntil([&] { return shell.state() == QProcess::NotRunning; },
                                    testing_support::kProcessWaitMs))
        return 0;
    return shell.readAllStandardOutput().trimmed().toLongLong();
}

}  // namespace updater_tests

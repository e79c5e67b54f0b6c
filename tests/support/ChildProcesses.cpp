#include "ChildProcesses.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <csignal>

namespace testing_support {
namespace {

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fields of a /proc stat line after the command name, from the 3rd
// (the state) on; the name may hold spaces and parentheses itself.
QList<QByteArray> fieldsAfterName(const QByteArray& stat) {
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

// utime and stime of a /proc stat line, the 14th and 15th fields.
qint64 cpuMsOf(const QByteArray& stat) {
    const QList<QByteArray> fields = fieldsAfterName(stat);
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

}  // namespace

std::vector<ChildProcessInfo> childProcessesNamed(const QString& name) {
    std::vector<ChildProcessInfo> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray& pid :
             fileText(tasks.filePath(task + QStringLiteral("/children"))).split(' ')) {
            if (pid.trimmed().isEmpty()) continue;
            const QString process = QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed());
            if (QString::fromUtf8(fileText(process + QStringLiteral("/comm"))).trimmed() != name.left(15))
                continue;
            found.push_back(
                {pid.trimmed().toLongLong(), cpuMsOf(fileText(process + QStringLiteral("/stat")))});
        }
    }
    return found;
}

std::optional<ProcessEntry> processEntry(qint64 pid) {
    const QByteArray stat = fileText(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype nameStart = stat.indexOf('(');
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameStart < 0 || nameEnd < nameStart) return std::nullopt;
    const QList<QByteArray> fields = fieldsAfterName(stat);
    if (fields.size() < 20 || fields[0].isEmpty()) return std::nullopt;
    return ProcessEntry{QString::fromUtf8(stat.mid(nameStart + 1, nameEnd - nameStart - 1)), fields[0].at(0),
                        fields[1].toLongLong(), fields[19].toLongLong()};
}

bool stillRuns(qint64 pid, const ProcessEntry& seen) {
    const std::optional<ProcessEntry> now = processEntry(pid);
    return now && now->startTicks == seen.startTicks && !now->ended();
}

void tieToThisProcess(QProcess& process) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // A parent gone before the tie was made sent no signal; the child
        // would have a new parent by now.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    });
}

std::vector<qint64> threadCpuMsNamed(const QString& name) {
    std::vector<qint64> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QString::fromUtf8(fileText(tasks.filePath(task + QStringLiteral("/comm")))).trimmed() != name)
            continue;
        found.push_back(cpuMsOf(fileText(tasks.filePath(task + QStringLiteral("/stat")))));
    }
    return found;
}

}  // namespace testing_support

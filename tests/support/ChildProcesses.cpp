#include "ChildProcesses.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

namespace testing_support {
namespace {

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// utime and stime of a /proc stat line, the 14th and 15th fields.
qint64 cpuMsOf(const QByteArray& stat) {
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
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

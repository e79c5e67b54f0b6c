#include "AwaitedWork.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <vector>

#include "ThreadCpuTime.h"

namespace testing_support {
namespace {

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString procPath(qint64 pid) { return QStringLiteral("/proc/%1").arg(pid); }

// The processes that the threads of pid started and that still run (or
// wait, as zombies, to be reaped).
std::vector<qint64> childrenOf(qint64 pid) {
    std::vector<qint64> children;
    const QDir tasks(procPath(pid) + QStringLiteral("/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray& child :
             fileText(tasks.filePath(task + QStringLiteral("/children"))).split(' ')) {
            const qint64 childPid = child.trimmed().toLongLong();
            if (childPid > 0) children.push_back(childPid);
        }
    }
    return children;
}

struct ProcessTimes {
    qint64 parent = 0;
    // Its own and its reaped children's, in ticks.
    qint64 ticks = 0;
};

// From /proc/<pid>/stat: "pid (name) state ppid ..." with utime, stime,
// cutime and cstime the 14th to 17th fields. The name may hold spaces.
ProcessTimes timesOf(qint64 pid) {
    const QByteArray stat = fileText(procPath(pid) + QStringLiteral("/stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 15) return {};
    qint64 ticks = 0;
    for (int field = 11; field <= 14; ++field) ticks += fields.at(field).toLongLong();
    return {fields.at(1).toLongLong(), ticks};
}

// A live descendant of the process, and its ticks so far.
struct Descendant {
    qint64 pid = 0;
    qint64 ticks = 0;
};

// The live descendants of pid. A child is counted only while its stat
// still names pid as its parent: its number may have been given to
// another process since it was listed.
void collectDescendants(qint64 pid, std::vector<Descendant>& found) {
    for (qint64 child : childrenOf(pid)) {
        const ProcessTimes times = timesOf(child);
        if (times.parent != pid) continue;
        found.push_back({child, times.ticks});
        collectDescendants(child, found);
    }
}

std::vector<Descendant> liveDescendants(qint64 pid) {
    std::vector<Descendant> found;
    collectDescendants(pid, found);
    return found;
}

// The second field of a task's schedstat: its time on a run queue, waiting.
qint64 runQueueWaitNs(const QString& taskPath) {
    return fileText(taskPath + QStringLiteral("/schedstat")).split(' ').value(1).toLongLong();
}

// Run-queue waits of the threads of pid, all but skipTid.
qint64 threadsHeldBackNs(qint64 pid, qint64 skipTid) {
    qint64 held = 0;
    const QDir tasks(procPath(pid) + QStringLiteral("/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task.toLongLong() != skipTid) held += runQueueWaitNs(tasks.filePath(task));
    }
    return held;
}

qint64 reapedChildrenCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ns = [](const timeval& time) {
        return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

}  // namespace

qint64 otherThreadsCpuNs() { return processCpuNs() - threadCpuNs(); }

qint64 descendantsCpuNs() {
    static const qint64 nsPerTick = 1000000000 / sysconf(_SC_CLK_TCK);
    qint64 ticks = 0;
    for (const Descendant& descendant : liveDescendants(getpid())) ticks += descendant.ticks;
    return ticks * nsPerTick + reapedChildrenCpuNs();
}

AwaitedWork::AwaitedWork() : startNs_(otherThreadsCpuNs() + descendantsCpuNs()), waiterTid_(gettid()) {}

qint64 AwaitedWork::spentNs() const { return otherThreadsCpuNs() + descendantsCpuNs() - startNs_; }

qint64 AwaitedWork::heldBackNs() const {
    qint64 held = threadsHeldBackNs(getpid(), waiterTid_);
    for (const Descendant& descendant : liveDescendants(getpid()))
        held += threadsHeldBackNs(descendant.pid, 0);
    return held;
}

}  // namespace testing_support

#pragma once

#include <QProcess>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace testing_support {

// A process this one started, as /proc shows it.
struct ChildProcessInfo {
    qint64 pid = 0;
    // Processor time it has used, user and system, in milliseconds (the
    // kernel counts it in ticks of 10 ms).
    qint64 cpuMs = 0;
};

// The running children of this process (of any of its threads) whose
// command name is `name` (the kernel keeps its first 15 characters).
std::vector<ChildProcessInfo> childProcessesNamed(const QString& name);

// Any process, as its /proc/<pid>/stat shows it.
struct ProcessEntry {
    QString name;
    // R running, S sleeping, Z a zombie, ...
    char state = 0;
    qint64 parentPid = 0;
    // When it started, in clock ticks after the boot: with the pid, tells
    // it from a later process given the same pid.
    qint64 startTicks = 0;

    // Ended, though perhaps not yet reaped by its parent.
    bool ended() const { return state == 'Z' || state == 'X'; }
};

// The process `pid`; none when there is no such process.
std::optional<ProcessEntry> processEntry(qint64 pid);

// Whether the process once seen as `seen` at `pid` still runs (a later
// process given the same pid is not it).
bool stillRuns(qint64 pid, const ProcessEntry& seen);

// Has `process`, once started, killed when the thread of this process that
// starts it ends, however it ends (a helper must not run on after a test
// that aborted), or at once when that thread ended before the tie was made.
void tieToThisProcess(QProcess& process);

// Processor time of this process's threads named `name`, in milliseconds,
// one entry a thread; empty when none runs.
std::vector<qint64> threadCpuMsNamed(const QString& name);

}  // namespace testing_support

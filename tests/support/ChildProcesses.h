#pragma once

#include <QString>
#include <QtGlobal>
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

// Processor time of this process's threads named `name`, in milliseconds,
// one entry a thread; empty when none runs.
std::vector<qint64> threadCpuMsNamed(const QString& name);

}  // namespace testing_support

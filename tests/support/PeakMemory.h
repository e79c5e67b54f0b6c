#pragma once

#include <QFile>
#include <QtGlobal>

namespace testing_support {

// Starts a new peak: the process's VmHWM counts from here on.
inline void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// The most memory this process has held at once, or since the last
// resetPeakMemory(), in megabytes (VmHWM).
// Each test case runs in a process of its own, so this is that case's.
inline qint64 peakMemoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

}  // namespace testing_support

#pragma once

// What showing one input costs: the main thread's own processor time, and
// the most memory the process held meanwhile.
#include <QFile>
#include <QtGlobal>

namespace page_input {

// Starts a new peak: VmHWM counts from here on.
inline void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// The most memory held since the last resetPeakMemory(), in megabytes.
inline qint64 peakMemoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

}  // namespace page_input

#pragma once

#include <QFile>
#include <QtGlobal>

namespace testing_support {

// The most memory this process has held at once, in megabytes (VmHWM).
// Each test case runs in a process of its own, so this is that case's.
inline qint64 peakMemoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

}  // namespace testing_support

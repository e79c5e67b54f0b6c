#pragma once

// What showing one input costs: the main thread's own processor time, and
// the most memory the process held meanwhile.
#include <QFile>
#include <QtGlobal>

#include "../../support/PeakMemory.h"

namespace page_input {

// Starts a new peak: VmHWM counts from here on.
inline void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// The most memory held since the last resetPeakMemory(), in megabytes.
using testing_support::peakMemoryMb;

}  // namespace page_input

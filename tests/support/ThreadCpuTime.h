#pragma once

#include <time.h>

#include "platform/ThreadCpuTime.h"

namespace testing_support {

// Tests bound how long some work takes by the processor time of the
// thread that did it: a busy machine stretches the wall-clock time of a
// run, not this.
using platform::threadCpuNs;

// Processor time of every thread of this process in nanoseconds: for work
// that another thread does while the test's thread waits on it.
inline qint64 processCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace testing_support

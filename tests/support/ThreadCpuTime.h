#pragma once

#include <time.h>

#include <QtGlobal>

namespace testing_support {

// Processor time of the calling thread in nanoseconds. Tests that bound how
// long some work takes measure this: a busy machine stretches the
// wall-clock time of a run, not this.
inline qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace testing_support

#pragma once

#include <time.h>

#include <QtGlobal>

namespace platform {

// Processor time of the calling thread in nanoseconds. Work whose cost is
// weighed (a page's trial lay-out, say) is measured by this: a busy machine
// stretches the wall-clock time of a run, not this.
inline qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace platform

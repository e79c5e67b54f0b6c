#pragma once

#include <QtGlobal>

namespace testing_support {

// Processor time of the work a waiting thread waits on: every other thread
// of this process (servers in the test, background work, threads that have
// ended) and every process descended from it (page readers, the stand-in,
// collectors), ended ones included once they are reaped. The waiting
// thread's own time is left out: its polling is not progress.
class AwaitedWork {
public:
    // Measures from now, on behalf of the calling thread.
    AwaitedWork();

    // Processor time the awaited work has spent since the start, in
    // nanoseconds. A descendant that leaves the process tree unreaped (an
    // orphan) takes its share with it, so this may fall back a little.
    qint64 spentNs() const;

    // Time the live threads of the awaited work have spent ready to run but
    // waiting for a processor, in nanoseconds: what a busy machine held the
    // work back by. Threads that end take theirs with them.
    qint64 heldBackNs() const;

private:
    qint64 startNs_ = 0;
    // The thread that waits; its own waits are not the work's.
    qint64 waiterTid_ = 0;
};

// The calling thread's processor time subtracted from the whole process's:
// what the other threads, live and ended, have spent.
qint64 otherThreadsCpuNs();

// Processor time of every process descended from this one, reaped ones
// included, in nanoseconds (live ones are counted in ticks of the kernel's
// clock).
qint64 descendantsCpuNs();

}  // namespace testing_support

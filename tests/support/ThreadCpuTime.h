#pragma once

#include "platform/ThreadCpuTime.h"

namespace testing_support {

// Tests bound how long some work takes by the processor time of the
// thread that did it: a busy machine stretches the wall-clock time of a
// run, not this.
using platform::threadCpuNs;

}  // namespace testing_support

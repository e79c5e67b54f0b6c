#pragma once

// What showing one input costs: the main thread's own processor time, and
// the most memory the process held meanwhile.
#include "../../support/PeakMemory.h"

namespace page_input {

using testing_support::peakMemoryMb;
using testing_support::resetPeakMemory;

}  // namespace page_input

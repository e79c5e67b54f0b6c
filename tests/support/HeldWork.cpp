#include "HeldWork.h"

#include <limits>

namespace testing_support {

WaitOutcome::End holdEnding(const std::function<bool()>& letGo, int stallWindowMs, int longestMs) {
    // No bound on processor time: the test may work hard while something is
    // held; only a stall, or a hold past the longest, ends it early.
    const WaitLimits limits{std::numeric_limits<int>::max(), stallWindowMs, {}, longestMs};
    const WaitOutcome outcome = waitWhileProgressing(letGo, limits, {}, Events::HeldLookingSeldom);
    return letGo() ? WaitOutcome::End::Came : outcome.end;
}

bool holdUntil(const std::function<bool()>& letGo, int stallWindowMs) {
    return holdEnding(letGo, stallWindowMs) == WaitOutcome::End::Came;
}

}  // namespace testing_support

#include "HeldWork.h"

#include <limits>

namespace testing_support {

bool holdUntil(const std::function<bool()>& letGo, int stallWindowMs) {
    // No bound on processor time: the test may work hard while something is
    // held; only a stall ends the hold early.
    const WaitLimits limits{std::numeric_limits<int>::max(), stallWindowMs};
    const WaitOutcome outcome = waitWhileProgressing(letGo, limits, {}, Events::HeldLookingSeldom);
    return outcome.end == WaitOutcome::End::Came || letGo();
}

}  // namespace testing_support

#pragma once

#include <QtGlobal>
#include <algorithm>
#include <limits>
#include <utility>

namespace testing_support {

// A figure, and the mean of a measure taken just before and just after it.
template <typename Figure>
struct Beside {
    Figure figure;
    qint64 measureNs = 0;
};

// Runs work() between two runs of measure(), which gives a processor time
// in nanoseconds. A bound that comes from a measure taken beside the figure
// it bounds, in the same thread, sees a busy machine slow both alike; one
// taken earlier, or the fewest of a few, may have met a quieter moment.
template <typename Measure, typename Work>
auto measuredBeside(Measure measure, Work work) -> Beside<decltype(work())> {
    const qint64 before = measure();
    auto figure = work();
    const qint64 after = measure();
    return {std::move(figure), (before + after) / 2};
}

// The least of `rounds` runs each of first() and second(), which give a
// processor time in nanoseconds, taken in turn: the least, as a busy
// machine only ever adds to a measure, and the two taken alike at one
// time, so that a machine busy by fits has its chance to slow both.
template <typename First, typename Second>
std::pair<qint64, qint64> leastInTurn(int rounds, First first, Second second) {
    qint64 leastFirst = std::numeric_limits<qint64>::max();
    qint64 leastSecond = std::numeric_limits<qint64>::max();
    for (int round = 0; round < rounds; ++round) {
        leastFirst = std::min(leastFirst, first());
        leastSecond = std::min(leastSecond, second());
    }
    return {leastFirst, leastSecond};
}

}  // namespace testing_support

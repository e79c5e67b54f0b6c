#pragma once

#include <QtGlobal>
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

}  // namespace testing_support

#include "ui/widgets/PageWeigher.h"

#include <algorithm>

namespace ui {
namespace {

// A page whose first round puts it within this of the budget either way is
// weighed again, up to kMostRounds in all.
constexpr double kNearBelow = 0.75;
constexpr double kNearAbove = 1.33;
constexpr int kMostRounds = 4;

qreal longestSideOf(const TrialWeight& weight) {
    return std::max({weight.size.width(), weight.size.height(), weight.narrowestHeight});
}

}  // namespace

PageWeigher::PageWeigher(const TrialView& view, std::function<void()> measureStarts,
                         std::function<void(qint64 budgetNs)> budgetKnown)
    : view_(view), measureStarts_(std::move(measureStarts)), budgetKnown_(std::move(budgetKnown)) {
    LayoutTrial::warmUp(view_);
}

qint64 PageWeigher::budgetNs() const {
    return qint64(double(referenceNs_) * LayoutTrial::kReferencesPerPage);
}

void PageWeigher::measureReference() {
    const qint64 measured = LayoutTrial::referenceNs(view_);
    if (measured >= referenceNs_) return;
    referenceNs_ = std::max<qint64>(1, measured);
    if (budgetKnown_) budgetKnown_(budgetNs());
}

TrialWeight PageWeigher::measure(const QString& document) {
    // The first budget of a reading is the fewer of two measures: a page far
    // below it or far above is weighed on it alone.
    if (referenceNs_ == std::numeric_limits<qint64>::max()) measureReference();
    measureReference();
    if (measureStarts_) measureStarts_();
    return LayoutTrial::weigh(document, view_);
}

double PageWeigher::costOver(const TrialWeight& weight) const {
    return double(weight.costNs) / double(budgetNs());
}

Weighing PageWeigher::weigh(const QString& document) {
    TrialWeight weight = measure(document);
    for (int round = 2; round <= kMostRounds; ++round) {
        const double over = costOver(weight);
        if (over <= kNearBelow || over >= kNearAbove) break;
        weight.costNs = std::min(weight.costNs, measure(document).costNs);
    }
    // The length a page lays out to is the same at every measure.
    const double longer = double(longestSideOf(weight) / LayoutTrial::kLongestSide);
    return Weighing{weight, std::max(costOver(weight), longer)};
}

}  // namespace ui

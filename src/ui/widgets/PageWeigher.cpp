#include "ui/widgets/PageWeigher.h"

#include <algorithm>

namespace ui {
namespace {

// A page whose rounds so far put it over the budget by less than this is
// weighed again, up to kMostRounds in all.
constexpr double kNearAbove = 1.33;
constexpr int kMostRounds = 4;
// Rounds are repeated while they came out further apart than this share of
// what the page is over by: a page 6 % over whose two rounds differ by
// 0.8 % is not weighed twice more (2.6 s of its reader's time) to be cut
// all the same.
constexpr double kSpreadsInTheGap = 2;

// A trial is stopped past this many budgets at the viewer's width (and as
// many of what the narrowest may cost): the page is over, and what it laid
// out by then tells by how much.
constexpr double kStopInBudgets = 2;

// A reading's first round, which meets the page cold, is weighed again
// below this (measured, the tables of 69,900 nested ones on a loaded
// machine: first rounds 1.00-1.42 budgets, the rounds after 0.67-1.15; on a
// quiet one 1.00-1.04 and 0.96-0.99). A first round that was stopped is
// over by more than any cold start makes up.
constexpr double kColdNearAbove = kStopInBudgets;

// The share of the lay-out at the viewer's width that the narrowest, in
// what it may cost, comes to in the first round for it to be weighed in
// the rounds after (measured: a table of 69,900 nested ones 0.15, a 950 KB
// article 0.44-0.6; both are cut or kept by their lay-out at the viewer's
// width, which the narrowest would have to cost twice as much to pass).
constexpr double kNarrowestDecidesShare = 0.5;

// What a page may cost when the reference costs referenceNs.
qint64 budgetFor(qint64 referenceNs) { return qint64(double(referenceNs) * LayoutTrial::kReferencesPerPage); }

qreal longestSideOf(const TrialWeight& weight) {
    return std::max({weight.size.width(), weight.size.height(), weight.narrowestHeight});
}

}  // namespace

PageWeigher::PageWeigher(const TrialView& view, std::function<void()> measureStarts,
                         std::function<void(qint64 budgetNs)> budgetKnown)
    : view_(view), measureStarts_(std::move(measureStarts)), budgetKnown_(std::move(budgetKnown)) {
    LayoutTrial::warmUp(view_);
}

qint64 PageWeigher::budgetNs() const { return budgetFor(referenceNs_); }

qint64 PageWeigher::measureReference() {
    const qint64 measured = std::max<qint64>(1, LayoutTrial::referenceNs(view_));
    if (measured < referenceNs_) {
        referenceNs_ = measured;
        if (budgetKnown_) budgetKnown_(budgetNs());
    }
    return measured;
}

bool PageWeigher::measuredBefore() const { return referenceNs_ != std::numeric_limits<qint64>::max(); }

PageWeigher::Round PageWeigher::measure(const QString& document, bool narrowest) {
    const bool first = !measuredBefore();
    qint64 reference = measureReference();
    // A reading's first round takes the fewer of two reference measures: a
    // page far below the budget or far above is weighed on it alone.
    if (first) reference = std::min(reference, measureReference());
    if (measureStarts_) measureStarts_();
    const double stopNs = kStopInBudgets * double(budgetFor(reference));
    const TrialStops stops{qint64(stopNs), qint64(kNarrowestInBudgets * stopNs), narrowest};
    return Round{LayoutTrial::weigh(document, view_, stops), reference};
}

// `round`, laid out at the viewer's width only, with what the narrowest
// cost in the `first`, in step with the two rounds' references.
PageWeigher::Round PageWeigher::withNarrowestOf(Round round, const Round& first) {
    round.weight.narrowestCostNs =
        qint64(double(first.weight.narrowestCostNs) * double(round.referenceNs) / double(first.referenceNs));
    round.weight.narrowestHeight = first.weight.narrowestHeight;
    round.weight.laidOutShare = std::min(round.weight.laidOutShare, first.weight.laidOutShare);
    return round;
}

double PageWeigher::costOver(const Round& round) {
    return timesOverBudget(round.weight, budgetFor(round.referenceNs));
}

double timesOverBudget(const TrialWeight& weight, qint64 budgetNs) {
    const double laidOut = std::max(double(weight.costNs - weight.wholePageNs),
                                    double(weight.narrowestCostNs) / PageWeigher::kNarrowestInBudgets);
    return (laidOut / weight.laidOutShare + double(weight.wholePageNs)) / double(budgetNs);
}

bool narrowestDecides(const TrialWeight& first) {
    return double(first.narrowestCostNs) / PageWeigher::kNarrowestInBudgets >=
           kNarrowestDecidesShare * double(first.costNs);
}

bool worthAnotherRound(double costOver, double lengthOver, std::optional<double> spread, bool cold) {
    const double nearAbove = cold ? kColdNearAbove : kNearAbove;
    const bool near = costOver > 1 && costOver < nearAbove && lengthOver < costOver;
    return near && (!spread || costOver - 1 < kSpreadsInTheGap * *spread);
}

double PageWeigher::lengthOver(const Round& round) {
    // The length a page lays out to is the same at every measure; of a
    // trial stopped early, that of what it laid out, for its share.
    return double(longestSideOf(round.weight) / LayoutTrial::kLongestSide) / round.weight.laidOutShare;
}

Weighing PageWeigher::weigh(const QString& document) {
    const bool cold = !measuredBefore();
    const Round first = measure(document, true);
    const bool narrowestWeighed = narrowestDecides(first.weight);
    Round least = first;
    double leastOver = costOver(least);
    double mostOver = leastOver;
    std::optional<double> spread;
    for (int round = 2;
         round <= kMostRounds && worthAnotherRound(leastOver, lengthOver(least), spread, cold && round == 2);
         ++round) {
        const Round again =
            narrowestWeighed ? measure(document, true) : withNarrowestOf(measure(document, false), first);
        const double over = costOver(again);
        mostOver = std::max(mostOver, over);
        if (over < leastOver) {
            least = again;
            leastOver = over;
        }
        spread = mostOver - leastOver;
    }
    return Weighing{least.weight, std::max(leastOver, lengthOver(least)), budgetFor(least.referenceNs)};
}

}  // namespace ui

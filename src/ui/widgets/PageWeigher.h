#pragma once

#include <QString>
#include <functional>
#include <limits>
#include <optional>

#include "ui/widgets/LayoutTrial.h"

namespace ui {

// A page's trial lay-out, weighed against what it may be.
struct Weighing {
    // The fewest of the page's measures, and its size.
    TrialWeight weight;
    // How many times over what a page may be: its cost over the budget, or
    // its length over LayoutTrial::kLongestSide, whichever is more; at most
    // 1 for a page that may be shown.
    double over = 0;
    // The budget the page was weighed against (of the round that counted).
    qint64 budgetNs = 0;
};

// How many times over `budgetNs` laying the page out, as `weight` weighed
// it, costs: at the viewer's width, or half of what it costs at the
// narrowest. Of a trial stopped early, what all of the page would have
// cost: what it laid out, for its share, and what it spent on all of it at
// once (TrialWeight::wholePageNs).
double timesOverBudget(const TrialWeight& weight, qint64 budgetNs);

// Whether a page whose cheapest round so far came out `costOver` budgets,
// and `lengthOver` times as long as a page may be, is weighed once more. A
// round can only find it cheaper, so only one that could keep it whole, or
// cut less of it, is worth its cost: not once the page is within its
// budget, nor when its length alone cuts it as much, nor when it is far
// over. `spread` is how far apart the rounds so far came out, in budgets
// (none after the first): rounds that agree within a share of what the
// page is over by tell that another would not bring it under (a quiet
// machine's rounds agree within 1 %, a busy one's within 7 %). A reading's
// first round (`cold`) meets what the page lays out the first time its
// process does (its heap grown, its glyphs drawn) and can come out well
// over what the page costs: a page it puts over but did not stop is
// weighed once more however far over it came out, unless its length alone
// cuts it as much.
bool worthAnotherRound(double costOver, double lengthOver, std::optional<double> spread, bool cold);

// Whether the rounds after a page's `first` lay it out at the viewer's
// narrowest too: only when what that cost, in what it may, comes near what
// the lay-out at the viewer's width did. Otherwise it cannot decide whether
// the page is over, and would cost each round about as much again.
bool narrowestDecides(const TrialWeight& first);

// Weighs pages for one viewer in references (LayoutTrial::referenceNs()),
// each reference measured just before the page: a busy machine slows the
// two alike, so their ratio keeps what it is where either alone does not
// (measured, one loaded machine: a page's cost varied 101-178 ms between
// rounds, its cost in references 8.4-9.0 in most). A page a little over
// the budget is weighed a few rounds over, the least of the rounds' ratios
// counting, so that it is kept or cut alike from one reading to the next
// (worthAnotherRound).
class PageWeigher {
public:
    // A member who makes the viewer as narrow as it lays pages out has the
    // page laid out again at that width, which may cost this many budgets:
    // about 0.4 s of the main thread on a quiet machine.
    static constexpr double kNarrowestInBudgets = 2;

    // `measureStarts` is told before each measure of a page, `budgetKnown`
    // each time the budget comes down.
    PageWeigher(const TrialView& view, std::function<void()> measureStarts,
                std::function<void(qint64 budgetNs)> budgetKnown);

    Weighing weigh(const QString& document);
    // What a page may cost: the fewest reference measured, in references.
    qint64 budgetNs() const;

private:
    // One round: the reference, then the page.
    struct Round {
        TrialWeight weight;
        qint64 referenceNs = 0;
    };

    // Whether this reading has measured anything yet.
    bool measuredBefore() const;
    qint64 measureReference();
    Round measure(const QString& document, bool narrowest);
    static Round withNarrowestOf(Round round, const Round& first);
    static double costOver(const Round& round);
    static double lengthOver(const Round& round);

    const TrialView view_;
    std::function<void()> measureStarts_;
    std::function<void(qint64)> budgetKnown_;
    qint64 referenceNs_ = std::numeric_limits<qint64>::max();
};

}  // namespace ui

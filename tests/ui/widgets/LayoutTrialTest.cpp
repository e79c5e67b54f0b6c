// The trial lay-out that weighs a page before the viewer lays it out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <utility>

#include "../../support/MeasuredBeside.h"
#include "../../support/ThreadCpuTime.h"
#include "CostlyPages.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/PageRebuild.h"

namespace {

// The program's main thread meets a page's font families for the first
// time as it shows the page, where the reader that weighed the page met
// them in an earlier trial of it: every trial counts each family at what
// looking it up cost the first time. Without that, the second trial of a
// page of three hundred families of its own came out at a fraction of the
// first, and the viewer paid what the trial did not count.
TEST(LayoutTrialTest, EveryTrialCountsThePagesFontsAtWhatTheyCostTheFirstTime) {
    const QString page = testing_support::distinctFonts(300).replace(QStringLiteral("Quorvane Face"),
                                                                     QStringLiteral("Trial Face"));
    const ui::TrialView view{QSize(343, 460), QApplication::style()->name(), QFont(), 200, 300};
    const ui::TrialWeight first = ui::LayoutTrial::weigh(page, view, {});
    const ui::TrialWeight second = ui::LayoutTrial::weigh(page, view, {});
    EXPECT_GT(second.costNs * 2, first.costNs) << second.costNs << " ns against " << first.costNs << " ns";
}

// A trial stopped early tells what of its cost went on all of the page at
// once (reading it into the viewer), which the rest of the page would not
// cost again; one that laid all of it out has nothing to tell.
TEST(LayoutTrialTest, AStoppedTrialTellsWhatItSpentOnAllOfThePage) {
    const QString page = QStringLiteral("<p>The session timer keeps the elapsed time.</p>").repeated(400);
    const ui::TrialView view{QSize(343, 460), QApplication::style()->name(), QFont(), 200, 300};
    const ui::TrialWeight stopped = ui::LayoutTrial::weigh(page, view, {0, 0});
    EXPECT_LT(stopped.laidOutShare, 1);
    EXPECT_GT(stopped.wholePageNs, 0);
    EXPECT_LT(stopped.wholePageNs, stopped.costNs);
    const ui::TrialWeight whole = ui::LayoutTrial::weigh(page, view, {});
    EXPECT_EQ(whole.laidOutShare, 1);
    EXPECT_EQ(whole.wholePageNs, 0);
}

// Latin and Hebrew letters in turn, with no place to break: the lay-out
// breaks the run anywhere, looking through the rest of it for each line,
// in one call per block that no trial can stop; 30,000 of them in one
// block take it some twenty seconds. Rebuilt, the run comes in blocks, and
// the trial stops within a step of its stop.
TEST(LayoutTrialTest, ARunWithNoPlaceToBreakStopsTheTrialNearItsStop) {
    const auto rebuilt = [](int letterPairs) {
        return ui::rebuildPage("<p>" + QStringLiteral("a\u05d0").repeated(letterPairs) + "</p>",
                               ui::ReaderLimits())
            .body;
    };
    const QString page = rebuilt(15000);
    // What the trial may go on for past its stop: the viewer's first
    // lay-out as the page is read in and a step, two blocks of 2,048 of
    // these letters. A whole page of two such blocks costs a trial about
    // that, measured beside the stopped one, as a busy machine slows both.
    const QString twoBlocks = rebuilt(2048);
    const ui::TrialView view{QSize(343, 460), QApplication::style()->name(), QFont(), 200, 300};
    constexpr qint64 kStopNs = 100'000'000;

    // The Hebrew font, looked up the first time the process meets it, is
    // not what is weighed here.
    (void)ui::LayoutTrial::weigh(QStringLiteral("<p>a\u05d0</p>"), view, {});

    const auto twoBlocksNs = [&] {
        const qint64 start = testing_support::threadCpuNs();
        const ui::TrialWeight whole = ui::LayoutTrial::weigh(twoBlocks, view, {});
        EXPECT_EQ(whole.laidOutShare, 1);
        return testing_support::threadCpuNs() - start;
    };
    const testing_support::Beside<std::pair<ui::TrialWeight, qint64>> stopped =
        testing_support::measuredBeside(twoBlocksNs, [&] {
            const qint64 start = testing_support::threadCpuNs();
            const ui::TrialWeight weight = ui::LayoutTrial::weigh(page, view, {kStopNs, kStopNs});
            return std::pair(weight, testing_support::threadCpuNs() - start);
        });
    const auto& [weight, spentNs] = stopped.figure;

    EXPECT_LT(weight.laidOutShare, 1);
    EXPECT_LT(spentNs, kStopNs + 2 * stopped.measureNs)
        << weight.laidOutShare << ", two blocks " << stopped.measureNs << " ns";
}

}  // namespace

// The trial lay-out that weighs a page before the viewer lays it out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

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
    const QString run = QStringLiteral("a\u05d0").repeated(15000);
    const QString page = ui::rebuildPage("<p>" + run + "</p>", ui::ReaderLimits()).body;
    const ui::TrialView view{QSize(343, 460), QApplication::style()->name(), QFont(), 200, 300};
    constexpr qint64 kStopNs = 100'000'000;
    // The viewer's first lay-out as the page is read in and a step of the
    // trial, of two blocks of 2,048 of these letters: 0.44 s with the stop
    // measured on a loaded machine, under the sanitizer.
    constexpr qint64 kOneStepNs = 1'000'000'000;

    // The Hebrew font, looked up the first time the process meets it, is
    // not what is weighed here.
    (void)ui::LayoutTrial::weigh(QStringLiteral("<p>a\u05d0</p>"), view, {});

    const qint64 start = testing_support::threadCpuNs();
    const ui::TrialWeight weight = ui::LayoutTrial::weigh(page, view, {kStopNs, kStopNs});
    const qint64 spentNs = testing_support::threadCpuNs() - start;

    EXPECT_LT(weight.laidOutShare, 1);
    EXPECT_LT(spentNs, kStopNs + kOneStepNs) << weight.laidOutShare;
}

}  // namespace

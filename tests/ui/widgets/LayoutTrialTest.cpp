// The trial lay-out that weighs a page before the viewer lays it out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

#include "CostlyPages.h"
#include "ui/widgets/LayoutTrial.h"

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

}  // namespace

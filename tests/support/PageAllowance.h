#pragma once

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <algorithm>
#include <limits>

#include "platform/ThreadCpuTime.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/PageShow.h"

namespace testing_support {

// The main thread's own time a page may take to show in a viewer of this
// process, as the reader reckons it: the reference page measured here (the
// fewest of a few runs), in budgets of the trial and the viewer's allowance.
// A busy or slow machine, or a sanitizer, raises the measure and this with
// it, as it raises what the page costs.
inline qint64 pageAllowanceMs() {
    const ui::TrialView view{QSize(631, 445), QApplication::style()->name(), QFont(), 200};
    ui::LayoutTrial::warmUp(view);
    qint64 fewest = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run) fewest = std::min(fewest, ui::LayoutTrial::referenceNs(view));
    return qint64(double(fewest) * ui::LayoutTrial::kReferencesPerPage * ui::PageShow::kAllowanceInBudgets /
                  1e6);
}

// What a test that shows a page may see the main thread take beside the
// page itself: its own waiting, the viewer made and shown, a last paint.
inline qint64 mostPageMainThreadMs() { return pageAllowanceMs() * 3 / 2 + 100; }

}  // namespace testing_support

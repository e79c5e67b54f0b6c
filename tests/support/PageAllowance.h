#pragma once

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <algorithm>
#include <limits>

#include "MainThreadWatchdog.h"
#include "platform/ThreadCpuTime.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/PageReaderClient.h"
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

// The page reader this build made (the test mains', GuiTestMain.cpp). In a
// sanitized build the viewers under test read their pages in one built
// without the sanitizers, which costs a fifth of the processor time; but
// the sanitizers do not slow every page alike (a page of many style rules
// took ThreadSanitizer twice the references the reader found it to cost),
// so a test that holds the main thread to what the reader weighed reads in
// the reader of its own build.
QString ownBuildPageReader();

// Has the viewers read their pages in ownBuildPageReader() while it lives,
// and gives what a test that shows a page may then see the main thread
// take. The allowance is only what the reader weighed when the reader is of
// this build, so the bound comes from here, not beside it. A page that
// freezes the main thread in its lay-out ends the test once the thread has
// worked ten times that, rather than hanging it.
class OwnBuildPageReader {
public:
    OwnBuildPageReader() : before_(ui::pageReaderProgram()) {
        ui::setPageReaderProgram(ownBuildPageReader());
    }
    ~OwnBuildPageReader() { ui::setPageReaderProgram(before_); }
    OwnBuildPageReader(const OwnBuildPageReader&) = delete;
    OwnBuildPageReader& operator=(const OwnBuildPageReader&) = delete;

    // Twice the page's allowance, as a busy machine slows a large page's
    // lay-out more than the small reference's (its memory is shared with
    // what runs beside it), and beside the page the test's own waiting, the
    // viewer made and shown, a last paint.
    qint64 mostMainThreadMs() const { return mostMs_; }

private:
    const QString before_;
    const qint64 mostMs_ = pageAllowanceMs() * 2 + 100;
    const MainThreadWatchdog frozen_{mostMs_ * 10, "ten times what showing a page may take: it is frozen"};
};

}  // namespace testing_support

#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <cstdio>
#include <functional>

#include "MainThreadWatchdog.h"
#include "MeasuredBeside.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/PageReaderClient.h"
#include "ui/widgets/PageShow.h"

namespace testing_support {

// The viewer whose style and font the reference page is laid out in.
inline ui::TrialView referenceView() {
    return ui::TrialView{QSize(631, 445), QApplication::style()->name(), QFont(), 200};
}

// The main thread's own time a page may take to show in a viewer of this
// process, as the reader reckons it, from what the reference page cost it
// (`referenceNs`): in budgets of the trial and the viewer's allowance.
inline qint64 pageAllowanceMs(qint64 referenceNs) {
    return qint64(double(referenceNs) * ui::LayoutTrial::kReferencesPerPage *
                  ui::PageShow::kAllowanceInBudgets / 1e6);
}

// The reference page, measured `measures` times in a row: what one costs
// in the mean. A page's showing is one measure over a second or more, over
// which a busy machine's slowing evens out; the mean of a few references
// evens out alike, where their fewest picks the quietest moment.
inline qint64 referenceMeanNs(int measures) {
    const ui::TrialView view = referenceView();
    qint64 total = 0;
    for (int measure = 0; measure < measures; ++measure) total += ui::LayoutTrial::referenceNs(view);
    return total / measures;
}

// The reference page measured a first time, warmed up first: what a
// process lays out the first time costs more, and belongs in no measure.
inline qint64 warmReferenceNs() {
    ui::LayoutTrial::warmUp(referenceView());
    return referenceMeanNs(3);
}

// What showing a page cost the main thread, and the most it may: both in
// milliseconds of its own processor time, measured at one time.
struct MainThreadCost {
    // -1: the page did not show.
    qint64 pageMs = -1;
    qint64 mostMs = 0;
    // The round of the page's showing these are of (OwnBuildPageReader::weigh).
    int round = 1;
};

// Keeps both figures with the test's result, and says them in its output,
// where a run's log shows how near its bound each page came.
inline void recordMainThreadCost(const MainThreadCost& cost) {
    ::testing::Test::RecordProperty("main_thread_ms", static_cast<int>(cost.pageMs));
    ::testing::Test::RecordProperty("most_main_thread_ms", static_cast<int>(cost.mostMs));
    std::printf("main thread: %lld ms, at most %lld ms, in round %d\n", static_cast<long long>(cost.pageMs),
                static_cast<long long>(cost.mostMs), cost.round);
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
// and weighs what a test that shows a page sees the main thread take. The
// allowance is only what the reader weighed when the reader is of this
// build, so a test that holds the main thread to it reads in this build's
// reader, not the plain one. A page that freezes the main thread in its
// lay-out ends the test rather than hanging it.
class OwnBuildPageReader {
public:
    OwnBuildPageReader() : before_(ui::pageReaderProgram()) {
        ui::setPageReaderProgram(ownBuildPageReader());
    }
    ~OwnBuildPageReader() { ui::setPageReaderProgram(before_); }
    OwnBuildPageReader(const OwnBuildPageReader&) = delete;
    OwnBuildPageReader& operator=(const OwnBuildPageReader&) = delete;

    // Runs showPage(), which makes a viewer, shows a page in it and gives
    // what that took the main thread in milliseconds of its own processor
    // time (-1 when the page did not show), between measures of the
    // reference page just before and just after it. The most the page may
    // take comes from those, so that a busy machine moves both alike: twice
    // the page's allowance, as beside the lay-out the main thread reads the
    // page in, makes and shows the viewer, paints it, and waits.
    //
    // A processor shares its core with another thread, which on a machine
    // busy by fits slows what runs there by up to three quarters (measured:
    // the reference 40 ms, and 70 ms with the other thread busy), and the
    // caches with the rest: the reference, a few tenths of a second, may
    // meet a quiet moment where the page met a busy one. A round a little
    // over its bound is shown again, up to kMostRounds in all, each beside
    // its own references; the round least over counts, as a busy machine
    // only ever adds to a measure. A page laid out past what its reader
    // weighed is over in every round, and one twice over is not shown
    // again: no moment's load makes that up.
    MainThreadCost weigh(const std::function<qint64()>& showPage) const {
        MainThreadCost least;
        for (int round = 1; round <= kMostRounds; ++round) {
            const Beside<qint64> page =
                measuredBeside([] { return referenceMeanNs(kReferencesBeside); }, showPage);
            const MainThreadCost cost{page.figure, mostMainThreadMs(page.measureNs), round};
            if (cost.pageMs < 0) return cost;
            if (round == 1 || cost.pageMs * least.mostMs < least.pageMs * cost.mostMs) least = cost;
            if (least.pageMs < least.mostMs || least.pageMs >= kFarOver * least.mostMs) break;
        }
        recordMainThreadCost(least);
        return least;
    }

private:
    // Each side of the page: some 0.1-0.2 s of the main thread's time under
    // the sanitizers.
    static constexpr int kReferencesBeside = 3;
    static constexpr int kMostRounds = 3;
    static constexpr qint64 kFarOver = 2;

    static qint64 mostMainThreadMs(qint64 referenceNs) { return pageAllowanceMs(referenceNs) * 2 + 100; }

    const QString before_;
    // A page that freezes the main thread in its lay-out ends the test once
    // the thread has worked ten times what a page may take, as measured
    // when the test starts.
    const MainThreadWatchdog frozen_{mostMainThreadMs(warmReferenceNs()) * 10,
                                     "ten times what showing a page may take: it is frozen"};
};

}  // namespace testing_support

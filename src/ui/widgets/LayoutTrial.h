#pragma once

#include <QFont>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtGlobal>
#include <limits>

namespace ui {

// The viewer a page is weighed for: its size as a widget, the style that
// draws its frame and scroll bars, its font, and the narrowest it lays a
// page out at (a narrower viewer scrolls sideways instead).
struct TrialView {
    QSize size{600, 400};
    QString style;
    QFont font;
    int narrowestWidth = 200;
    // The width its text is laid out in, always leaving room for a
    // scroll bar: what a picture's percentage of the width is of.
    int textWidth = 0;
};

// What laying a page out cost, and how large it came out.
struct TrialWeight {
    // Processor time of the thread that laid it out.
    qint64 costNs = 0;
    // Laid out at the viewer's width.
    QSizeF size;
    // Laid out again at the viewer's narrowest width: what that cost the
    // thread, and how long the page came out.
    qint64 narrowestCostNs = 0;
    qreal narrowestHeight = 0;
    // The share of the page laid out: less than 1 when the trial stopped
    // early, past the longest side a page may have or the cost it was to
    // stop at, with the size and the cost of what it had laid out by then.
    double laidOutShare = 1;
    // Of costNs, when the lay-out at the viewer's width stopped early: what
    // was spent on all of the page at once (reading it into the viewer, its
    // fonts), which the rest of it would not cost again. A page of nested
    // tables the fuzzer found took 450-660 ms to read and 6 ms to lay out.
    qint64 wholePageNs = 0;
};

// When a trial stops early: past this much of its thread's time at the
// viewer's width, and this much laid out again at the narrowest.
struct TrialStops {
    qint64 costNs = std::numeric_limits<qint64>::max();
    qint64 narrowestCostNs = std::numeric_limits<qint64>::max();
    // False: laid out at the viewer's width only, the narrowest left
    // unweighed (its cost 0, its height the width's).
    bool narrowest = true;
};

// Weighs what a page costs the viewer that shows it, by laying it out in a
// viewer of the same size, style and font as the real one (pictures as
// blank placeholders, nothing fetched), as the real one would: its text
// read, laid out, the scroll bars it needs shown, laid out again for them,
// and its first screen painted, its fonts looked up as the first time a
// process meets them. The real viewer then pays about what the trial paid. Widgets: runs on the main thread
// of a process of its own (the page reader, PageReaderClient.h), where a page that never finishes laying out
// can be stopped.
namespace LayoutTrial {

// Qt adds up lengths in a layout as fixed-point numbers, and past 2^23 px
// (8,388,607, the height it gives a page that has none) it never finishes
// laying the page out. A page is shown only when it lays out within half
// of that, at its viewer's width and at the narrowest, so that no width a
// viewer can take, and no picture arriving later, brings it near.
constexpr qreal kLongestSide = 4194304;

// The page is laid out a few blocks at a time, and the trial stopped as
// soon as it is past kLongestSide or `stops`: a page past its budget or
// its length many times over costs the trial little more than its budget,
// and what it laid out by then tells how far over it is.
TrialWeight weigh(const QString& document, const TrialView& view, const TrialStops& stops = {});

// What laying out a reference page (ordinary text and a table) costs a
// viewer of the style and font of `view`, 600 x 400: one measure. A page
// is weighed in references, measured beside it, so that what a busy
// machine does to both is left out.
qint64 referenceNs(const TrialView& view);

// What one page may cost, in references. Measured on a Release build on a
// quiet machine: the reference costs the trial 11-12 ms, and a page that a
// plain QTextBrowser reads, lays out and paints in 0.2 s about 17.5 of it;
// with the viewer's allowance (PageShow::kAllowanceInBudgets) a page then
// costs the main thread at most 0.25 s there, 0.5 s on a machine twice as
// slow.
constexpr double kReferencesPerPage = 18;

// The reference page.
QString referencePage();

// Lays a short page and the reference out in the viewer: what a process
// lays out the first time (its fonts, their glyphs, the tables' first
// allocations) costs half as much again as the same the next time, and
// belongs in no measure.
void warmUp(const TrialView& view);

}  // namespace LayoutTrial

}  // namespace ui

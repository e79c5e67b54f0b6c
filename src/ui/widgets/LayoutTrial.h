#pragma once

#include <QFont>
#include <QString>
#include <QtGlobal>

namespace ui {

// Weighs what a page costs the rich-text layout, by laying it out on the
// calling thread (a worker) as a viewer would, pictures as blank
// placeholders. The main thread then lays out only pages that weighed in
// within budgetNs(); what it pays is about what the trial paid.
// The viewer a page is weighed for: the size of the part that shows the
// page, the width its scroll bar takes, the font.
struct TrialView {
    int width = 600;
    int height = 400;
    int scrollBarWidth = 16;
    QFont font;
};

namespace LayoutTrial {

// Processor time of this thread to read `document` (HTML) and lay it out as
// `view` does: once at its width, and once more, narrower by its scroll
// bar, when the page is taller than the view.
qint64 costNs(const QString& document, const TrialView& view);

// What one page may cost: the time this machine takes for a reference page
// (ordinary text and a table), times a factor measured against a plain
// QTextBrowser, so that what that lays out in 0.2 s is within it. Measured
// on the calling thread at each call (a few milliseconds), the fastest
// measure so far counting.
qint64 budgetNs();

// Each thread loads the fonts it lays out with on first use: a short text
// laid out first keeps that out of what a trial measures.
void warmUp(const QFont& font);

// The reference page budgetNs() is measured with.
QString referencePage();

}  // namespace LayoutTrial

}  // namespace ui

#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/BackgroundWork.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/ReaderLimits.h"

namespace ui {

// One page to read for one viewer.
struct PageRequest {
    QString html;
    // Relative names count from here; sheets load only from `site`.
    QUrl base;
    QUrl site;
    // PEM roots to trust for the sheets (empty: the system's).
    QString caFile;
    // The viewer, as the trial lay-out weighs the page for it.
    TrialView view;
    ReaderLimits limits;
};

// A page as the reader made it: a document the main thread lays out once,
// known to be cheap to lay out.
struct ReadPage {
    // The whole document: rebuilt body, kept style rules.
    QString document;
    // Links that ask for another window, as the page writes them.
    QStringList newWindowLinks;
    // What was cut to keep the page quick, in words, for one log line.
    QStringList notes;
    // What was left out or written otherwise to show the page as written
    // (a script, a sibling combinator), in words, for one log line.
    QStringList simplified;
    // Lines for the log as they are (a style sheet not shown, and why).
    QStringList logLines;
};

// Reads `request.html` off the main thread: parses and rebuilds it, reads
// its style sheets and imports (fetching blocks), then lays the result out
// as a trial at the viewer's width. A page that costs more than
// LayoutTrial::budgetNs() is read again with fewer elements and less text
// until it fits, cut between elements. Gives up early, with whatever it
// has, once `cancelled` is raised.
ReadPage readPage(const PageRequest& request, const platform::BackgroundWork::CancelFlag& cancelled);

}  // namespace ui

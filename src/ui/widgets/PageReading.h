#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/BackgroundWork.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/PictureBox.h"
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

// What a page's reading fetched: its style rules once its sheets are read,
// the sizes its pictures' headers give, and what the reading found to say
// about them.
struct ResourcesRead {
    QString rules;
    // Set by the viewer as the pictures arrive: their own sizes, and those
    // that could not be had.
    PictureSizes pictureSizes;
    QStringList missingPictures;
    QStringList notes;
    QStringList simplified;
    QStringList logLines;
};

// Where a reading of a page starts: the page, and what an earlier reading
// of it that was stopped already knew (its sheets and picture sizes, so they
// are not fetched again; the trials it made and what they found).
struct ReadingStart {
    PageRequest page;
    std::optional<ResourcesRead> resources;
    int trialsDone = 0;
    QStringList trialNotes;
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
    // What the page was weighed against: what laying a page out may cost.
    qint64 budgetNs = 0;
    // The pictures whose box needs their own size (a side the page does not
    // give), by the name the page gives each: once those sizes are known the
    // page is read again with them.
    QStringList unsizedPictures;
    // The pictures that show an alt text when they cannot be had.
    QStringList picturesWithAlt;
    // A picture's box is a share of the viewer's width: the page is read
    // again when that changes.
    bool widthDependent = false;
    // The page could not be shown: the document says so, and why.
    bool notShown = false;

    // Not sent by the reader; the program's side fills it in: what the
    // reading fetched, for a reading of the page again.
    ResourcesRead resources;
};

// What a reading tells as it goes, so that whoever waits on it knows where
// it is when it has to be stopped.
struct ReadingProgress {
    std::function<void(qint64 budgetNs)> budgetKnown;
    std::function<void(const ResourcesRead& resources)> resourcesRead;
    // A measure of the page's trial lay-out begins: of its `trial`th
    // reading, cut to these.
    std::function<void(int trial, int elements, qsizetype textLength)> trialStarts;
};

// What the viewer shows of a page that cannot be shown: that, and why.
QString notShownDocument(const QString& why);

// A page is cut at most this many times over before none of it is shown.
constexpr int kMostTrials = 7;

// Reads `start.page.html`: parses and rebuilds it, reads its style sheets
// and imports (fetching blocks) unless `start` has them, then weighs the result by a trial lay-out
// in a viewer like the real one (PageWeigher, so on a main thread). A page
// that costs more than its budget, or lays out longer than
// LayoutTrial::kLongestSide, is read again with half its elements and text
// until it fits, cut between elements. The fetches end early once `cancelled`
// rises.
ReadPage readPage(const ReadingStart& start, const ReadingProgress& progress,
                  const platform::BackgroundWork::CancelFlag& cancelled);

// The share of its elements and text that a page `over` times too costly
// (or too long) keeps at its next try. A page just over loses about what
// is over, with a margin, not half of itself; one many times over is cut
// to its share at once. The shares are a few fixed steps, so that a page
// over by about as much from one reading to the next is cut at the same
// place.
double keptShare(double over);

// The limits of the next try after one that kept `elements` and
// `textLength` characters of text: `share` of each, and of the time its
// parse may take.
ReaderLimits limitsAfter(const ReaderLimits& limits, int elements, qsizetype textLength, double share);

}  // namespace ui

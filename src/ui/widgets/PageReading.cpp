#include "ui/widgets/PageReading.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "ui/widgets/DataPicture.h"
#include "ui/widgets/HelpPageFetch.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/PageAddress.h"
#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/PageSheets.h"
#include "ui/widgets/PageWeigher.h"
#include "ui/widgets/SheetFetch.h"

namespace ui {
namespace {

// The steps of keptShare: a page up to `over` times over keeps `share`.
// What each keeps lays out within the budget with room to spare (at most
// 0.96 of it), as a page's cost grows with its length.
struct CutStep {
    double over;
    double share;
};
constexpr CutStep kCutSteps[] = {{1.1, 0.875}, {1.25, 0.75}, {1.6, 0.5}};
// Past the last step, a page keeps this share of the power of two at or
// above how many times over it is.
constexpr double kMargin = 0.8;
// The fewest elements and characters a retry keeps: a page this small
// lays out in a few milliseconds whatever it holds.
constexpr int kFewestElements = 20;
constexpr qsizetype kShortestText = 2000;
// The least parsing time a retry has: what parses the start of any page a
// retry of kFewestElements keeps.
constexpr int kShortestParseMs = 100;

QString documentOf(const RebuiltPage& page, const QString& rules) {
    return QStringLiteral("<html") + page.htmlAttributes + QStringLiteral("><head><style>") + rules +
           QStringLiteral("</style></head><body") + page.bodyAttributes + QStringLiteral(">") + page.body +
           QStringLiteral("</body></html>");
}

// The sheets. The pictures are not waited for: the page is shown with the
// boxes it gives them, and the viewer, which fetches each picture once,
// has the page weighed again once their sizes are known.
ResourcesRead readResources(const PageRequest& request, const RebuiltPage& page,
                            const platform::BackgroundWork::CancelFlag& cancelled) {
    ResourcesRead read;
    const auto resolve = [&request](const QUrl& name) {
        return resourceAddress(name, request.base, request.site);
    };
    PageSheets sheets(request.base, resolve, SheetFetch(request.caFile, cancelled, read.logLines));
    read.rules = sheets.rules(page.sheets, request.limits, page.elementDepths);
    read.notes = sheets.notes();
    read.simplified = sheets.simplified();
    // Only the page's own site is asked for its pictures: one from
    // elsewhere is never had, and shows its alt text from the start.
    for (const QString& name : page.picturesWithAlt) {
        const QUrl url(name);
        if (isDataPicture(url) || !resolve(url).isEmpty()) continue;
        read.missingPictures << name;
        read.logLines << notShownLine(QStringLiteral("Picture"), QStringLiteral("not on the page's site"),
                                      request.base.resolved(url));
    }
    return read;
}

// The width the page's blocks are laid out in, which a picture's share of
// the width is of: the text's, less the margins the page's own rules give
// a block of its body (a body's margin), as the viewer lays them out.
int widthOfBlocks(const RebuiltPage& page, const QString& rules, int textWidth) {
    if (textWidth <= 0) return textWidth;
    RebuiltPage probe;
    probe.htmlAttributes = page.htmlAttributes;
    probe.bodyAttributes = page.bodyAttributes;
    probe.body = QStringLiteral("<div>x</div>");
    QTextDocument document;
    document.setHtml(documentOf(probe, rules));
    const QTextBlockFormat block = document.begin().blockFormat();
    return std::max(1, textWidth - int(std::lround(block.leftMargin() + block.rightMargin())));
}

QString overNote(const Weighing& weighing) {
    const TrialWeight& weight = weighing.weight;
    const qint64 budget = weighing.budgetNs;
    if (weight.costNs > budget)
        return QStringLiteral("laid out in %1 ms, over the %2 ms a page may take")
            .arg(weight.costNs / 1000000)
            .arg(budget / 1000000);
    const qint64 narrowestBudget = qint64(PageWeigher::kNarrowestInBudgets * double(budget));
    if (weight.narrowestCostNs > narrowestBudget)
        return QStringLiteral("laid out again at its narrowest in %1 ms, over the %2 ms that may take")
            .arg(weight.narrowestCostNs / 1000000)
            .arg(narrowestBudget / 1000000);
    return QStringLiteral("laid out %1 px long, past the %2 px a page may be")
        .arg(qint64(std::max({weight.size.width(), weight.size.height(), weight.narrowestHeight})))
        .arg(qint64(LayoutTrial::kLongestSide));
}

}  // namespace

QString notShownDocument(const QString& why) {
    return QStringLiteral("<html><body><p>This page cannot be shown: ") + why.toHtmlEscaped() +
           QStringLiteral(".</p></body></html>");
}

double keptShare(double over) {
    if (std::isnan(over)) over = 1e6;
    if (over <= 1) return 1;
    for (const CutStep& step : kCutSteps)
        if (over <= step.over) return step.share;
    return kMargin / std::exp2(std::ceil(std::log2(std::min(over, 1e6))));
}

ReaderLimits limitsAfter(const ReaderLimits& limits, int elements, qsizetype textLength, double share) {
    ReaderLimits next = limits;
    next.mostElements = std::max(kFewestElements, static_cast<int>(double(elements) * share));
    next.longestText = std::max(
        kShortestText, static_cast<qsizetype>(double(std::min(limits.longestText, textLength)) * share));
    // Each retry parses the page again, and needs only its start: a page
    // whose parse took all its time is parsed for its share of that.
    next.longestParseMs = std::max(kShortestParseMs, static_cast<int>(double(limits.longestParseMs) * share));
    return next;
}

ReadPage readPage(const ReadingStart& start, const ReadingProgress& progress,
                  const platform::BackgroundWork::CancelFlag& cancelled) {
    const PageRequest& request = start.page;
    ReadPage read;
    ReaderLimits limits = request.limits;
    RebuiltPage page;
    ResourcesRead resources;
    PicturesKnown pictures;
    pictures.textWidth = request.view.textWidth;
    if (start.resources) {
        resources = *start.resources;
        pictures.sizes = resources.pictureSizes;
        pictures.missing = resources.missingPictures;
        page = rebuildPage(request.html, limits, pictures);
    } else {
        page = rebuildPage(request.html, limits, pictures);
        resources = readResources(request, page, cancelled);
        if (progress.resourcesRead) progress.resourcesRead(resources);
        if (!resources.missingPictures.isEmpty()) {
            pictures.missing = resources.missingPictures;
            page = rebuildPage(request.html, limits, pictures);
        }
    }
    if (page.widthDependent) {
        const int width = widthOfBlocks(page, resources.rules, request.view.textWidth);
        if (width != pictures.textWidth) {
            pictures.textWidth = width;
            page = rebuildPage(request.html, limits, pictures);
        }
    }

    QStringList trialNotes = start.trialNotes;
    read.document = documentOf(page, resources.rules);
    int trial = start.trialsDone + 1;
    PageWeigher weigher(
        request.view,
        [&] {
            if (progress.trialStarts) progress.trialStarts(trial, page.elements, page.textKept);
        },
        progress.budgetKnown);
    for (;; ++trial) {
        const Weighing weighing = weigher.weigh(read.document);
        if (weighing.over <= 1) break;
        trialNotes = QStringList{overNote(weighing)};
        if (trial >= kMostTrials) {
            // Not even its first few elements fit: none is shown.
            page.body = cutNote(page.textInAll);
            read.document = documentOf(page, {});
            break;
        }
        limits = limitsAfter(limits, page.elements, page.textKept, keptShare(weighing.over));
        page = rebuildPage(request.html, limits, pictures);
        read.document = documentOf(page, resources.rules);
        trialNotes.last() += QStringLiteral(": cut to %1 elements").arg(page.elements);
    }
    read.newWindowLinks = page.newWindowLinks;
    read.unsizedPictures = page.unsizedPictures;
    read.picturesWithAlt = page.picturesWithAlt;
    read.widthDependent = page.widthDependent;
    read.notes = page.cuts + resources.notes + trialNotes;
    read.simplified = page.simplified + resources.simplified;
    read.logLines = resources.logLines;
    read.budgetNs = weigher.budgetNs();
    return read;
}

}  // namespace ui

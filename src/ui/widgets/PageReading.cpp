#include "ui/widgets/PageReading.h"

#include <algorithm>
#include <optional>

#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/PageAddress.h"
#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/PageSheets.h"
#include "ui/widgets/SheetFetch.h"

namespace ui {
namespace {

// Each retry keeps a share of the last try's elements and text, in step
// with how far over budget it was, and a little less for the margin.
constexpr int kMostTries = 5;
constexpr double kMargin = 0.8;
// The fewest elements and characters a retry keeps: a page this small
// lays out in a few milliseconds whatever it holds.
constexpr int kFewestElements = 20;
constexpr qsizetype kShortestText = 2000;

QString documentOf(const RebuiltPage& page, const QString& rules) {
    return QStringLiteral("<html") + page.htmlAttributes + QStringLiteral("><head><style>") + rules +
           QStringLiteral("</style></head><body") + page.bodyAttributes + QStringLiteral(">") + page.body +
           QStringLiteral("</body></html>");
}

QString cutNote(const QString& html) {
    return QStringLiteral("<p>\u2026 [cut, %1 characters in all]</p>").arg(html.size());
}

// Limits a share of the way from what the last try kept toward nothing.
ReaderLimits narrowed(ReaderLimits limits, int elements, qsizetype text, double share) {
    limits.mostElements = std::max(kFewestElements, static_cast<int>(elements * share));
    limits.longestText = std::max(kShortestText, static_cast<qsizetype>(text * share));
    return limits;
}

}  // namespace

ReadPage readPage(const PageRequest& request, const platform::BackgroundWork::CancelFlag& cancelled) {
    ReadPage read;
    ReaderLimits limits = request.limits;
    RebuiltPage page = rebuildPage(request.html, limits);
    PageSheets sheets(
        request.base,
        [&request](const QUrl& name) { return resourceAddress(name, request.base, request.site); },
        SheetFetch(request.caFile, cancelled, read.logLines));
    const QString rules = sheets.rules(page.sheets, limits, page.elementDepths);

    read.document = documentOf(page, rules);
    const qint64 budget = LayoutTrial::budgetNs();
    LayoutTrial::warmUp(request.view.font);
    QString overBudget;
    for (int trial = 1; !cancelled; ++trial) {
        qint64 cost = LayoutTrial::costNs(read.document, request.view);
        // A busy machine can stretch one measure: a page is cut only when a
        // second trial finds it over budget too.
        if (cost > budget) cost = std::min(cost, LayoutTrial::costNs(read.document, request.view));
        if (cost <= budget) break;
        overBudget = QStringLiteral("laid out in %1 ms, over the %2 ms a page may take")
                         .arg(cost / 1000000)
                         .arg(budget / 1000000);
        if (trial > kMostTries) {
            // Not even its first few elements lay out in time: none is shown.
            page.body = cutNote(request.html);
            read.document = documentOf(page, {});
            break;
        }
        // The last try keeps the fewest elements and the shortest text.
        const double share =
            trial < kMostTries ? std::min(0.5, kMargin * double(budget) / double(cost)) : 0.0;
        limits =
            narrowed(limits, page.elements, std::min<qsizetype>(limits.longestText, page.body.size()), share);
        page = rebuildPage(request.html, limits);
        read.document = documentOf(page, rules);
        overBudget += QStringLiteral(": cut to %1 elements").arg(page.elements);
    }
    read.newWindowLinks = page.newWindowLinks;
    read.notes = page.cuts + sheets.notes();
    if (!overBudget.isEmpty()) read.notes << overBudget;
    read.simplified = page.simplified + sheets.simplified();
    return read;
}

}  // namespace ui

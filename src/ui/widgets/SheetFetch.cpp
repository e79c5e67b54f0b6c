/*
 * Turns one batch of fetches into a map from address to sheet text: the call waits in
 * ResourceBatch::fetch, then goes through the results in address order, logging problems on the
 * calling thread.
 */
#include "ui/widgets/SheetFetch.h"

#include <utility>

namespace ui {

SheetFetch::SheetFetch(QString caFile, const platform::BackgroundWork::CancelFlag& cancelled,
                       QStringList& logLines)
    : caFile_(std::move(caFile)), cancelled_(&cancelled), logLines_(&logLines) {}

QHash<QUrl, QString> SheetFetch::operator()(const QList<QUrl>& addresses,
                                            PageSheets::Deadline deadline) const {
    return shownTexts(addresses, ResourceBatch::fetch(addresses, caFile_, deadline, *cancelled_));
}

// `results` must come from a fetch of these same `addresses`, as the two are matched by place
// alone. An address absent from the returned map has no text to show.
QHash<QUrl, QString> SheetFetch::shownTexts(const QList<QUrl>& addresses,
                                            const ResourceBatch::Results& results) const {
    QHash<QUrl, QString> texts;
    for (size_t place = 0; place < results.size(); ++place) {
        const QUrl& address = addresses.at(qsizetype(place));
        if (!results[place]) {
            // A page whose reading was cancelled is not shown at all.
            if (!*cancelled_)
                *logLines_ << notShownLine(
                    QStringLiteral("Style sheet"),
                    QStringLiteral("not arrived within %1 s").arg(PageSheets::kLongestWait.count()), address);
            continue;
        }
        const HelpPageResult& result = *results[place];
        if (!result.problem.isEmpty())
            *logLines_ << notShownLine(QStringLiteral("Style sheet"), result.problem, address);
        // An address listed twice gets one entry, holding the later text shown.
        if (result.shown()) texts.insert(address, result.page);
    }
    return texts;
}

}  // namespace ui

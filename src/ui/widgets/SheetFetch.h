#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

#include "platform/BackgroundWork.h"
#include "ui/widgets/HelpPageFetch.h"
#include "ui/widgets/PageSheets.h"

namespace ui {

// Fetches a page's style sheets together, each as every resource of a page
// is fetched (HelpPageFetch), on threads of their own, and waits for them
// until a deadline. A fetch still running then is cancelled and let go of,
// not waited for; one not yet started is not started. Once the reading's
// cancel flag rises, every fetch is let go of the same way within a fraction
// of a second. Used as a PageSheets::FetchBatch on the thread that reads the
// page, whose log lines it adds to: why a sheet that came is not shown, and
// each sheet that had not come by the deadline.
class SheetFetch {
public:
    // Fetches running at once. A page's sheets come from its own site, so
    // this is how many connections the page opens to it and how many
    // threads it holds: enough for the sheets of nearly any page in one go.
    static constexpr int kMostAtOnce = 8;

    // caFile: PEM roots to trust; empty means the system's. `cancelled` and
    // `logLines` must outlive every call.
    SheetFetch(QString caFile, const platform::BackgroundWork::CancelFlag& cancelled, QStringList& logLines);

    QHash<QUrl, QString> operator()(const QList<QUrl>& addresses, PageSheets::Deadline deadline) const;

private:
    // By the address's place in the batch; none for a fetch that had not
    // ended when the wait was over.
    using Results = std::vector<std::optional<HelpPageResult>>;

    // Runs the fetches, kMostAtOnce at a time, until each has ended, the
    // deadline has passed or the reading is cancelled.
    Results fetchAll(const QList<QUrl>& addresses, PageSheets::Deadline deadline) const;
    // The texts that arrived and are shown, by address; logs the rest.
    QHash<QUrl, QString> shownTexts(const QList<QUrl>& addresses, const Results& results) const;

    QString caFile_;
    const platform::BackgroundWork::CancelFlag* cancelled_;
    QStringList* logLines_;
};

}  // namespace ui

#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/BackgroundWork.h"
#include "ui/widgets/HelpPageFetch.h"
#include "ui/widgets/PageSheets.h"
#include "ui/widgets/ResourceBatch.h"

namespace ui {

// Fetches a page's style sheets together (ResourceBatch), on the thread
// that reads the page, whose log lines it adds to: why a sheet that came is
// not shown, and each sheet that had not come by the deadline. Used as a
// PageSheets::FetchBatch.
class SheetFetch {
public:
    static constexpr int kMostAtOnce = ResourceBatch::kMostAtOnce;

    // caFile: PEM roots to trust; empty means the system's. `cancelled` and
    // `logLines` must outlive every call.
    SheetFetch(QString caFile, const platform::BackgroundWork::CancelFlag& cancelled, QStringList& logLines);

    QHash<QUrl, QString> operator()(const QList<QUrl>& addresses, PageSheets::Deadline deadline) const;

private:
    // The texts that arrived and are shown, by address; logs the rest.
    QHash<QUrl, QString> shownTexts(const QList<QUrl>& addresses,
                                    const ResourceBatch::Results& results) const;

    QString caFile_;
    const platform::BackgroundWork::CancelFlag* cancelled_;
    QStringList* logLines_;
};

}  // namespace ui

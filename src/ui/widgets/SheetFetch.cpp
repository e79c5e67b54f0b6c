#include "ui/widgets/SheetFetch.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ui {
namespace {

using platform::BackgroundWork;

// How often a wait looks at the reading's cancel flag, which nothing
// signals: as often as a fetch looks at its own.
constexpr std::chrono::milliseconds kCancelCheck{50};

// What the fetches of one batch hand back. Shared with them, as a fetch let
// go of may end after the batch is over.
struct Arrivals {
    explicit Arrivals(qsizetype count) : results(static_cast<size_t>(count)) {}

    std::mutex mutex;
    std::condition_variable oneEnded;
    // By the address's place in the batch; set when its fetch has ended.
    std::vector<std::optional<HelpPageResult>> results;
    qsizetype ended = 0;
};

BackgroundWork::Handle startFetch(const QUrl& address, const QString& caFile, size_t place,
                                  std::shared_ptr<Arrivals> arrivals) {
    return BackgroundWork::owner().start(
        QStringLiteral("style sheet"),
        [fetch = HelpPageFetch(address, caFile), place,
         arrivals = std::move(arrivals)](const BackgroundWork::CancelFlag& cancelled) {
            HelpPageResult result = fetch.run(&cancelled);
            const std::lock_guard lock(arrivals->mutex);
            arrivals->results[place] = std::move(result);
            ++arrivals->ended;
            arrivals->oneEnded.notify_all();
        });
}

}  // namespace

SheetFetch::SheetFetch(QString caFile, const BackgroundWork::CancelFlag& cancelled, QStringList& logLines)
    : caFile_(std::move(caFile)), cancelled_(&cancelled), logLines_(&logLines) {}

QHash<QUrl, QString> SheetFetch::operator()(const QList<QUrl>& addresses,
                                            PageSheets::Deadline deadline) const {
    return shownTexts(addresses, fetchAll(addresses, deadline));
}

SheetFetch::Results SheetFetch::fetchAll(const QList<QUrl>& addresses, PageSheets::Deadline deadline) const {
    const auto arrivals = std::make_shared<Arrivals>(addresses.size());
    std::vector<BackgroundWork::Handle> fetches;
    Results results(static_cast<size_t>(addresses.size()));
    {
        std::unique_lock lock(arrivals->mutex);
        while (arrivals->ended < addresses.size() && !*cancelled_ &&
               std::chrono::steady_clock::now() < deadline) {
            while (qsizetype(fetches.size()) < addresses.size() &&
                   qsizetype(fetches.size()) - arrivals->ended < kMostAtOnce)
                fetches.push_back(
                    startFetch(addresses.at(qsizetype(fetches.size())), caFile_, fetches.size(), arrivals));
            arrivals->oneEnded.wait_until(
                lock, std::min(deadline, std::chrono::steady_clock::now() + kCancelCheck));
        }
        // Taken, not copied: what a fetch brought is freed here, not on
        // its thread when that lets go of the arrivals.
        for (size_t place = 0; place < results.size(); ++place)
            if (arrivals->results[place]) results[place] = std::move(arrivals->results[place]);
    }
    for (size_t place = 0; place < fetches.size(); ++place)
        if (!results[place]) fetches[place].abandon();
    return results;
}

QHash<QUrl, QString> SheetFetch::shownTexts(const QList<QUrl>& addresses, const Results& results) const {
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
        if (result.shown()) texts.insert(address, result.page);
    }
    return texts;
}

}  // namespace ui

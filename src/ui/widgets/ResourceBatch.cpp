#include "ui/widgets/ResourceBatch.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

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
    ResourceBatch::Results results;
    qsizetype ended = 0;
    qint64 bytes = 0;
};

BackgroundWork::Handle startFetch(const QUrl& address, const QString& caFile, size_t place,
                                  const HelpPageFetch::WorkerStep& step, std::shared_ptr<Arrivals> arrivals) {
    return BackgroundWork::owner().start(
        QStringLiteral("page resource"),
        [fetch = HelpPageFetch(address, caFile), place, step,
         arrivals = std::move(arrivals)](const BackgroundWork::CancelFlag& cancelled) {
            HelpPageResult result = fetch.run(&cancelled);
            const qint64 bytes = result.bytes.size();
            if (step && result.shown() && !cancelled) step(result, cancelled);
            const std::lock_guard lock(arrivals->mutex);
            arrivals->results[place] = std::move(result);
            ++arrivals->ended;
            arrivals->bytes += bytes;
            arrivals->oneEnded.notify_all();
        });
}

}  // namespace

ResourceBatch::Results ResourceBatch::fetch(const QList<QUrl>& addresses, const QString& caFile,
                                            Deadline deadline, const BackgroundWork::CancelFlag& cancelled,
                                            const HelpPageFetch::WorkerStep& step, qint64 mostBytes) {
    const auto arrivals = std::make_shared<Arrivals>(addresses.size());
    std::vector<BackgroundWork::Handle> fetches;
    Results results(static_cast<size_t>(addresses.size()));
    {
        std::unique_lock lock(arrivals->mutex);
        while (arrivals->ended < qsizetype(fetches.size()) || qsizetype(fetches.size()) < addresses.size()) {
            if (cancelled || std::chrono::steady_clock::now() >= deadline) break;
            while (qsizetype(fetches.size()) < addresses.size() && arrivals->bytes < mostBytes &&
                   qsizetype(fetches.size()) - arrivals->ended < kMostAtOnce)
                fetches.push_back(startFetch(addresses.at(qsizetype(fetches.size())), caFile, fetches.size(),
                                             step, arrivals));
            if (arrivals->ended == qsizetype(fetches.size())) break;  // the rest are past mostBytes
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

}  // namespace ui

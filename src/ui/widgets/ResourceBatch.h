#pragma once

#include <QList>
#include <QUrl>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

#include "platform/BackgroundWork.h"
#include "ui/widgets/HelpPageFetch.h"

namespace ui {

// Fetches resources of one page together, each as every resource of a page
// is fetched (HelpPageFetch), on threads of their own, and waits for them
// until a deadline. A fetch still running then is cancelled and let go of,
// not waited for; one not yet started is not started. Once `cancelled`
// rises, every fetch is let go of the same way within a fraction of a
// second.
namespace ResourceBatch {

using Deadline = std::chrono::steady_clock::time_point;
// By the address's place in the batch; none for a fetch that had not ended
// when the wait was over.
using Results = std::vector<std::optional<HelpPageResult>>;

// Fetches running at once. A page's resources come from its own site, so
// this is how many connections the page opens to it and how many threads
// it holds.
constexpr int kMostAtOnce = 8;

// Runs the fetches, kMostAtOnce at a time, until each has ended, the
// deadline has passed or `cancelled` rises. `step` works on each result
// that arrived, on its fetch's thread. No fetch starts once those that
// ended brought `mostBytes` in all.
Results fetch(const QList<QUrl>& addresses, const QString& caFile, Deadline deadline,
              const platform::BackgroundWork::CancelFlag& cancelled,
              const HelpPageFetch::WorkerStep& step = {},
              qint64 mostBytes = std::numeric_limits<qint64>::max());

}  // namespace ResourceBatch

}  // namespace ui

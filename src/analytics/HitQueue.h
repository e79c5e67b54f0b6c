#pragma once

#include <mutex>
#include <vector>

#include "analytics/AnalyticsHit.h"

namespace analytics {

// The hits waiting to be posted, in arrival order, behind the sender's one
// lock. Producers hold it for a single append; the sender holds it only to
// swap the whole queue for an empty one.
class HitQueue {
public:
    void append(QueuedHit hit);
    // Takes everything queued so far and leaves an empty queue behind.
    std::vector<QueuedHit> takeAll();

private:
    std::mutex lock_;
    std::vector<QueuedHit> queue_;
};

}  // namespace analytics

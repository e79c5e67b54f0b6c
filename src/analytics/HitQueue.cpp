/*
 * Passes hits between threads under one mutex, swapping vectors so the sender posts without
 * holding it.
 */
#include "analytics/HitQueue.h"

namespace analytics {

void HitQueue::append(QueuedHit hit) {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(hit));
}

std::vector<QueuedHit> HitQueue::takeAll() {
    std::vector<QueuedHit> batch;
    std::lock_guard guard(lock_);
    batch.swap(queue_);
    return batch;
}

}  // namespace analytics

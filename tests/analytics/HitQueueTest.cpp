/*
 * Checks that HitQueue hands over what was appended, in order and without loss, first on one
 * thread and then with six producers against one taker. Each hit carries its producer and a
 * sequence number, so loss or reordering shows up in the values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "analytics/HitQueue.h"

using namespace analytics;

namespace {

QueuedHit hitFrom(int producer, int sequence) {
    QueuedHit hit;
    hit.parameters = {{"p", std::to_string(producer)}, {"n", std::to_string(sequence)}};
    return hit;
}

}  // namespace

TEST(HitQueue, TakeAllSwapsInAnEmptyQueue) {
    HitQueue queue;
    EXPECT_TRUE(queue.takeAll().empty());
    queue.append(hitFrom(0, 1));
    queue.append(hitFrom(0, 2));
    const auto batch = queue.takeAll();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].parameters[1].value, "1");
    EXPECT_EQ(batch[1].parameters[1].value, "2");
    // The earlier takeAll() must have emptied the queue, or hits would be sent twice.
    EXPECT_TRUE(queue.takeAll().empty());
    queue.append(hitFrom(0, 3));
    EXPECT_EQ(queue.takeAll().size(), 1u);
}

TEST(HitQueue, ManyProducersAndATakerLoseNothing) {
    constexpr int kProducers = 6;
    constexpr int kHitsEach = 2000;
    HitQueue queue;
    std::atomic<int> producing{kProducers};
    std::vector<QueuedHit> taken;

    std::thread taker([&] {
        while (producing > 0) {
            for (QueuedHit& hit : queue.takeAll()) taken.push_back(std::move(hit));
            std::this_thread::yield();
        }
        // Hits may arrive between the loop's last take and the last producer's countdown; this
        // final take collects them.
        for (QueuedHit& hit : queue.takeAll()) taken.push_back(std::move(hit));
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int n = 0; n < kHitsEach; ++n) queue.append(hitFrom(p, n));
            --producing;
        });
    }
    for (auto& producer : producers) producer.join();
    taker.join();

    // Both threads' work is joined by now, so taken can be read without a lock.
    ASSERT_EQ(taken.size(), static_cast<size_t>(kProducers * kHitsEach));
    std::map<std::string, int> next;  // each producer's hits come out in its own order
    for (const QueuedHit& hit : taken) {
        const std::string& producer = hit.parameters[0].value;
        EXPECT_EQ(hit.parameters[1].value, std::to_string(next[producer]++));
    }
}

/*
 * Runs received/total pairs through one table and checks the bar maximum and value made of each.
 */
#include <gtest/gtest.h>

#include "updater/DownloadProgress.h"

namespace {

// Totals up to 1999 are used as they are; from 2000 the maximum is 1000, so 1'000'000 of 2'500'000
// gives 400.
TEST(DownloadProgress, LargeTotalsAreScaledToABarOfAThousandOrSo) {
    const struct {
        qint64 received, total, maximum, value;
    } cases[] = {
        {1'000'000, 2'500'000, 1000, 400},
        {700, 1500, 1500, 700},
        {1000, 1000, 1000, 1000},
        {500, 1001, 1001, 500},
        {1999, 1999, 1999, 1999},
        {2000, 2000, 1000, 1000},
        {123, -1, -1, 123},
        {0, 0, 0, 0},
        {qint64(1) << 40, qint64(1) << 41, 1000, 500},
    };
    for (const auto& c : cases) {
        const Tarn::ProgressScale scale = Tarn::ScaleProgress(c.received, c.total);
        EXPECT_EQ(scale.maximum, c.maximum) << c.received << "/" << c.total;
        EXPECT_EQ(scale.value, c.value) << c.received << "/" << c.total;
    }
}

}  // namespace

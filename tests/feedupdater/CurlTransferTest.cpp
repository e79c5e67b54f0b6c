// The body cap of one transfer, whether the body is collected or handed to a sink.
#include <gtest/gtest.h>

#include "feedupdater/CurlTransfer.h"

namespace {

using feedupdater::CurlTransfer;

TEST(CurlTransfer, BodyCapHoldsWhetherCollectedOrHandedOn) {
    for (const bool sink : {false, true}) {
        SCOPED_TRACE(sink ? "sink" : "collected");
        CurlTransfer transfer;
        transfer.largestBody = 10;
        transfer.CollectOutputData = true;
        QByteArray handedOn;
        if (sink)
            transfer.BodySink = [&handedOn](const char* data, qint64 bytes) {
                handedOn.append(data, static_cast<qsizetype>(bytes));
                return true;
            };
        EXPECT_TRUE(transfer.takeBody("123456", 6));
        EXPECT_TRUE(transfer.takeBody("7890", 4));  // exactly the cap
        EXPECT_FALSE(transfer.bodyTooLarge());
        EXPECT_FALSE(transfer.takeBody("x", 1));
        EXPECT_TRUE(transfer.bodyTooLarge());
        EXPECT_EQ(sink ? handedOn : transfer.OutputData, QByteArray("1234567890"));
    }
}

}  // namespace

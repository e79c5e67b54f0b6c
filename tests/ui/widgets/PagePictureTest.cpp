// Decoding a page's pictures within their limits.
#include <gtest/gtest.h>

#include <QImage>

#include "PictureBytes.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "ui/widgets/PagePicture.h"

namespace {

using testing_support::solidPng;
using ui::DecodedPicture;
using ui::PictureAllowance;

// A picture past the cap costs no more than reading its header: a small
// fraction of what decoding it takes, counted in this thread's processor
// time so that a busy machine does not blur it.
TEST(PagePictureTest, APicturePastThePixelCapIsRefusedFromItsHeader) {
    const QByteArray huge = solidPng(QSize(4100, 4000));
    qint64 started = testing_support::threadCpuNs();
    EXPECT_FALSE(QImage::fromData(huge).isNull());
    const qint64 decodeNs = testing_support::threadCpuNs() - started;

    PictureAllowance allowance;
    started = testing_support::threadCpuNs();
    const DecodedPicture refused = ui::decodePicture(huge, allowance);
    const qint64 refusalNs = testing_support::threadCpuNs() - started;

    EXPECT_TRUE(refused.picture.isNull());
    EXPECT_EQ(refused.problem, QStringLiteral("4100 x 4000 pixels, more than 16000000"));
    EXPECT_LT(refusalNs * 10, decodeNs) << refusalNs << " ns against " << decodeNs << " ns";
    // Nothing was taken from the page's allowance.
    EXPECT_TRUE(allowance.take(PictureAllowance::kLargestPageBytes));
}

TEST(PagePictureTest, PicturesDecodeUntilThePageAllowanceIsSpent) {
    const QByteArray largest = solidPng(QSize(4000, 4000));  // 64,000,000 bytes decoded
    const QByteArray small = solidPng(QSize(7, 5));
    PictureAllowance allowance;
    const struct {
        const char* name;
        const QByteArray& bytes;
        QSize shown;
        QString problem;
    } cases[] = {
        {"first large", largest, QSize(4000, 4000), {}},
        {"second large", largest, QSize(4000, 4000), {}},
        {"third large: past the page's total", largest, QSize(0, 0),
         QStringLiteral("the page's pictures would take more than 134217728 bytes")},
        {"a small one still fits", small, QSize(7, 5), {}},
        {"no picture at all", QByteArray("<html>not a picture</html>"), QSize(0, 0), {}},
    };
    for (const auto& c : cases) {
        const DecodedPicture decoded = ui::decodePicture(c.bytes, allowance);
        EXPECT_EQ(decoded.picture.size(), c.shown) << c.name;
        EXPECT_EQ(decoded.problem, c.problem) << c.name;
    }
}

}  // namespace

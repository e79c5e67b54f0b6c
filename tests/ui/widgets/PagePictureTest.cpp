// Decoding a page's pictures within their limits.
#include <gtest/gtest.h>
#include <pthread.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <atomic>
#include <thread>

#include "PictureBytes.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "ui/widgets/PagePicture.h"

namespace {

using testing_support::solidPng;
using ui::DecodedPicture;
using ui::PictureAllowance;

using namespace std::chrono_literals;

// Wider than any picture here: decoded as they are.
constexpr int kNoScaling = 8000;
// The help panel's.
constexpr int kViewerWidth = 686;

// A JPEG the decoder works on for half a minute (Release), from 0.5 MB.
const QByteArray& slowJpeg() {
    static const QByteArray jpeg = testing_support::manyScanJpeg(4000, 20000);
    return jpeg;
}

qint64 cpuMsOf(std::thread& thread) {
    clockid_t clock{};
    pthread_getcpuclockid(thread.native_handle(), &clock);
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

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
    const DecodedPicture refused = ui::decodePicture(huge, allowance, kNoScaling);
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
        {"second large: past the page's total", largest, QSize(0, 0),
         QStringLiteral("the page's pictures would take more than 67108864 bytes")},
        {"a small one still fits", small, QSize(7, 5), {}},
        {"no picture at all", QByteArray("<html>not a picture</html>"), QSize(0, 0), {}},
    };
    for (const auto& c : cases) {
        const DecodedPicture decoded = ui::decodePicture(c.bytes, allowance, kNoScaling);
        EXPECT_EQ(decoded.picture.size(), c.shown) << c.name;
        EXPECT_EQ(decoded.problem, c.problem) << c.name;
    }
}

// Headers that say less than the picture holds: the decoder's own limit and
// the check of what it made refuse them, taking nothing from the page.
TEST(PagePictureTest, PicturesWhoseHeadersLieAreRefused) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* problem;
    } cases[] = {
        {"GIF screen around one pixel", testing_support::screenGif(5600),
         "not decoded within 67108864 bytes"},
        {"icon of one pixel around a large PNG", testing_support::lyingIcon(QSize(5600, 5600)),
         "not decoded"},
        {"icon of one pixel around a small PNG", testing_support::lyingIcon(QSize(300, 200)),
         "decoded to 300 x 200 pixels, where its header says 1 x 1"},
    };
    for (const auto& c : cases) {
        PictureAllowance allowance;
        const DecodedPicture decoded = ui::decodePicture(c.bytes, allowance, kNoScaling);
        EXPECT_TRUE(decoded.picture.isNull()) << c.name;
        EXPECT_TRUE(decoded.problem.startsWith(QString::fromUtf8(c.problem)))
            << c.name << ": " << decoded.problem;
        EXPECT_TRUE(allowance.take(PictureAllowance::kLargestPageBytes)) << c.name;
    }
}

// Text beside the pixels that would inflate to gigabytes is never inflated.
TEST(PagePictureTest, TextChunksOfAPngAreLeftUndecoded) {
    const QByteArray withText = testing_support::pngWithTextChunks(925000);
    ASSERT_GT(withText.size(), 900000);
    const QByteArray plain = ui::withoutPngText(withText);
    EXPECT_LT(plain.size(), 200);
    PictureAllowance allowance;
    const qint64 started = testing_support::threadCpuNs();
    const DecodedPicture decoded = ui::decodePicture(withText, allowance, kNoScaling);
    const qint64 decodeMs = (testing_support::threadCpuNs() - started) / 1000000;
    EXPECT_EQ(decoded.picture.size(), QSize(1, 1));
    EXPECT_LT(decodeMs, 1000);
    EXPECT_TRUE(decoded.picture.textKeys().isEmpty());
}

// Down to the viewer's width, ready to draw, laid out at the page's size.
TEST(PagePictureTest, PicturesAreScaledToTheViewerAndKeepTheirLaidOutSize) {
    PictureAllowance allowance;
    const DecodedPicture wide = ui::decodePicture(solidPng(QSize(3000, 1000)), allowance, 600);
    EXPECT_EQ(wide.picture.size(), QSize(600, 200));
    EXPECT_EQ(wide.picture.deviceIndependentSize().toSize(), QSize(3000, 1000));
    EXPECT_EQ(wide.picture.format(), QImage::Format_RGB32);
    const DecodedPicture translucent =
        ui::decodePicture(testing_support::translucentPng(QSize(50, 40)), allowance, 600);
    EXPECT_EQ(translucent.picture.size(), QSize(50, 40));
    EXPECT_EQ(translucent.picture.format(), QImage::Format_ARGB32_Premultiplied);
    // What the page keeps is the scaled picture.
    EXPECT_TRUE(allowance.take(PictureAllowance::kLargestPageBytes - 600 * 200 * 4 - 50 * 40 * 4));
    EXPECT_FALSE(allowance.take(1));
}

// Abandoned well into its work, a decode ends soon and gives nothing.
TEST(PagePictureTest, AnAbandonedDecodeEndsSoon) {
    PictureAllowance allowance;
    std::atomic<bool> abandoned{false};
    std::atomic<bool> returned{false};
    DecodedPicture decoded;
    std::thread decoding([&] {
        decoded = ui::decodePicture(slowJpeg(), allowance, kViewerWidth, {&abandoned, 10min});
        returned = true;
    });
    const QDeadlineTimer underway(30000);
    while (cpuMsOf(decoding) < 300 && !returned && !underway.hasExpired()) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(returned);
    QElapsedTimer sinceAbandoned;
    sinceAbandoned.start();
    abandoned = true;
    const QDeadlineTimer soon(2000);
    while (!returned && !soon.hasExpired()) std::this_thread::sleep_for(1ms);
    const qint64 endedMs = sinceAbandoned.elapsed();
    decoding.join();
    EXPECT_LT(endedMs, 2000);
    RecordProperty("ended_ms", int(endedMs));
    EXPECT_TRUE(decoded.picture.isNull());
    EXPECT_TRUE(decoded.problem.isEmpty()) << decoded.problem;
    EXPECT_TRUE(allowance.take(PictureAllowance::kLargestPageBytes));
}

// A decode that runs past its time is refused, saying so, soon after.
TEST(PagePictureTest, ADecodePastItsTimeIsRefused) {
    PictureAllowance allowance;
    QElapsedTimer took;
    took.start();
    const DecodedPicture decoded = ui::decodePicture(slowJpeg(), allowance, kViewerWidth, {nullptr, 200ms});
    EXPECT_LT(took.elapsed(), 3000);
    EXPECT_TRUE(decoded.picture.isNull());
    EXPECT_EQ(decoded.problem, QStringLiteral("not decoded within 200 ms"));
    EXPECT_TRUE(allowance.take(PictureAllowance::kLargestPageBytes));
}

}  // namespace

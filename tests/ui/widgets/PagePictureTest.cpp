// Decoding a page's pictures within their limits.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScopeGuard>
#include <QTextDocument>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "AbandonedDecode.h"
#include "EventWait.h"
#include "PictureBytes.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "ui/widgets/PagePicture.h"

namespace {

using testing_support::solidPng;
using ui::DecodedPicture;
using ui::PictureAllowance;
using ui::PictureBudget;

using namespace std::chrono_literals;

// Wider than any picture here: decoded as they are.
constexpr int kNoScaling = 8000;
// The help panel's.
constexpr int kViewerWidth = 686;
// How long a test waits for an event before it fails, however busy the
// machine.
constexpr int kWaitMs = 30000;

// A JPEG the decoder works on for half a minute (Release), from 0.5 MB.
const QByteArray& slowJpeg() {
    static const QByteArray jpeg = testing_support::manyScanJpeg(4000, 20000);
    return jpeg;
}

// Processor time of `thread` so far; 0 once it has ended.
qint64 cpuMsOf(std::thread& thread) {
    clockid_t clock{};
    pthread_getcpuclockid(thread.native_handle(), &clock);
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

qint64 cpuMs() { return testing_support::threadCpuNs() / 1000000; }

// Waits, sleeping, until `done`, while the threads work (ms bounds their
// processor time).
template <typename Done>
::testing::AssertionResult waitFor(Done done, int ms = kWaitMs) {
    return testing_support::waitUntilWithoutEvents(done, ms);
}

// A page's allowance with a process budget of its own, so that what other
// tests hold does not count.
struct OwnAllowance {
    explicit OwnAllowance(qint64 processBytes = PictureAllowance::kLargestProcessBytes)
        : allowance(std::make_shared<PictureBudget>(processBytes)) {}
    qint64 processLeft() const { return allowance.process()->left(); }
    PictureAllowance allowance;
};

void expectNothingTaken(OwnAllowance& own, const char* name) {
    EXPECT_EQ(own.allowance.page().left(), PictureAllowance::kLargestPageBytes) << name;
    EXPECT_EQ(own.processLeft(), own.allowance.process()->total()) << name;
}

// The calling thread on one core, beside threads that spin there too: its
// work takes a few times its own processor time on the wall clock, as on a
// busy machine.
class SharedCore {
public:
    explicit SharedCore(int spinners) {
        pthread_getaffinity_np(pthread_self(), sizeof(previous_), &previous_);
        int first = 0;
        while (!CPU_ISSET(first, &previous_)) ++first;
        CPU_ZERO(&one_);
        CPU_SET(first, &one_);
        pthread_setaffinity_np(pthread_self(), sizeof(one_), &one_);
        for (int i = 0; i < spinners; ++i) {
            spinners_.emplace_back([this] {
                pthread_setaffinity_np(pthread_self(), sizeof(one_), &one_);
                ++spinning_;
                while (!stop_) {
                }
            });
        }
        waitFor([&] { return spinning_ == spinners; });
    }
    ~SharedCore() {
        stop_ = true;
        for (std::thread& spinner : spinners_) spinner.join();
        pthread_setaffinity_np(pthread_self(), sizeof(previous_), &previous_);
    }

private:
    cpu_set_t previous_{};
    cpu_set_t one_{};
    std::atomic<int> spinning_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// A picture past the cap costs no more than reading its header: a small
// fraction of what decoding a large one takes, counted in this thread's
// processor time so that a busy machine does not blur it.
TEST(PagePictureTest, APicturePastThePixelCapIsRefusedFromItsHeader) {
    const QByteArray large = solidPng(QSize(4100, 4000));
    qint64 started = testing_support::threadCpuNs();
    EXPECT_FALSE(QImage::fromData(large).isNull());
    const qint64 decodeNs = testing_support::threadCpuNs() - started;

    OwnAllowance own;
    started = testing_support::threadCpuNs();
    const DecodedPicture refused =
        ui::decodePicture(testing_support::headerOnlyPng(QSize(8200, 8200)), own.allowance, kNoScaling);
    const qint64 refusalNs = testing_support::threadCpuNs() - started;

    EXPECT_TRUE(refused.picture.isNull());
    EXPECT_EQ(refused.problem, QStringLiteral("8200 x 8200 pixels, more than 67108864"));
    EXPECT_LT(refusalNs * 10, decodeNs) << refusalNs << " ns against " << decodeNs << " ns";
    expectNothingTaken(own, "past the cap");
}

// A photo as a camera takes it, of 6000 x 6000 pixels, is decoded straight
// down to what the viewer shows, and laid out at its own size.
TEST(PagePictureTest, ALargePhotoIsShownAtTheViewersSize) {
    QImage photo(6000, 6000, QImage::Format_RGB32);
    photo.fill(QColor(30, 90, 160));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPEG"));
    OwnAllowance own;
    const DecodedPicture shown = ui::decodePicture(jpeg, own.allowance, 686);
    EXPECT_EQ(shown.problem, QString());
    EXPECT_EQ(shown.size, QSize(6000, 6000));
    EXPECT_EQ(shown.picture.width(), 686);
    EXPECT_EQ(shown.picture.deviceIndependentSize().toSize(), QSize(6000, 6000));
}

// `picture` as a PNG.
QByteArray pngOf(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// A screenshot of more pixels than the decoder may hold at once (8192 x
// 2100, 69 MB at full size) is decoded straight down to the viewer's
// width, whatever its kind of pixel: one of a palette, interlaced or not,
// keeps its four quarters' colours, in place, the transparent one so; grey
// and sixteen bits keep their colour. One cut short, or stopped past its time, is
// refused and takes nothing.
TEST(PagePictureTest, AScreenshotLargerThanTheDecoderMayHoldIsShown) {
    // The decoder's limit as the program sets it.
    const int testsLimit = QImageReader::allocationLimit();
    ui::limitPictureDecoding();
    const auto restore = qScopeGuard([testsLimit] { QImageReader::setAllocationLimit(testsLimit); });
    const QSize full(8192, 2100);
    const QSize shownSize(512, 131);

    const std::vector<QRgb> colours = {qRgb(200, 0, 0), qRgb(0, 150, 0), qRgb(0, 0, 220), qRgba(0, 0, 0, 0)};
    const auto quarterOf = [full](int x, int y) {
        return uchar((y < full.height() / 2 ? 0 : 2) + (x < full.width() / 2 ? 0 : 1));
    };
    QImage palette(full, QImage::Format_Indexed8);
    palette.setColorTable(QList<QRgb>(colours.begin(), colours.end()));
    for (int y = 0; y < full.height(); ++y) {
        uchar* line = palette.scanLine(y);
        std::fill(line, line + full.width() / 2, quarterOf(0, y));
        std::fill(line + full.width() / 2, line + full.width(), quarterOf(full.width() - 1, y));
    }
    const QByteArray png = pngOf(palette);
    palette = {};
    // Time enough for a sanitizer build, which takes the sixteen-bit one
    // past the program's 5 s: what is tested here is what comes out.
    const ui::DecodeStop sanitizerTime{nullptr, std::chrono::minutes(2)};
    const struct {
        const char* name;
        QByteArray bytes;
    } palettes[] = {{"palette", png},
                    {"interlaced palette", testing_support::interlacedPalettePng(full, colours, quarterOf)}};
    for (const auto& c : palettes) {
        OwnAllowance own;
        const DecodedPicture shown =
            ui::decodePicture(c.bytes, own.allowance, shownSize.width(), sanitizerTime);
        EXPECT_EQ(shown.problem, QString()) << c.name;
        EXPECT_EQ(shown.size, full) << c.name;
        ASSERT_EQ(shown.picture.size(), shownSize) << c.name;
        // Laid out at its own width (its height within a row of the decoded
        // picture's).
        EXPECT_EQ(shown.picture.deviceIndependentSize().width(), full.width()) << c.name;
        const QImage pixels = shown.picture.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(pixels.pixel(10, 10), qRgb(200, 0, 0)) << c.name;
        EXPECT_EQ(pixels.pixel(500, 10), qRgb(0, 150, 0)) << c.name;
        EXPECT_EQ(pixels.pixel(10, 120), qRgb(0, 0, 220)) << c.name;
        EXPECT_EQ(qAlpha(pixels.pixel(500, 120)), 0) << c.name;
    }

    for (const QImage::Format format : {QImage::Format_Grayscale16, QImage::Format_RGBA64}) {
        QImage solid(full, format);
        solid.fill(QColor(90, 90, 90));
        OwnAllowance other;
        const DecodedPicture decoded =
            ui::decodePicture(pngOf(solid), other.allowance, shownSize.width(), sanitizerTime);
        EXPECT_EQ(decoded.problem, QString()) << format;
        ASSERT_EQ(decoded.picture.size(), shownSize) << format;
        EXPECT_EQ(decoded.picture.pixel(100, 100), qRgb(90, 90, 90)) << format;
    }

    const struct {
        const char* name;
        QByteArray bytes;
        std::chrono::milliseconds longest;
        QString problem;
    } refused[] = {
        {"cut short", png.left(png.size() / 2), ui::PictureAllowance::kLongestDecode,
         QStringLiteral("not decoded: the file ends inside the picture")},
        {"past its time", png, 1ms, QStringLiteral("not decoded within 1 ms of processor time")},
    };
    for (const auto& c : refused) {
        OwnAllowance other;
        const DecodedPicture decoded =
            ui::decodePicture(c.bytes, other.allowance, shownSize.width(), {nullptr, c.longest});
        EXPECT_TRUE(decoded.picture.isNull()) << c.name;
        EXPECT_EQ(decoded.problem, c.problem) << c.name;
        expectNothingTaken(other, c.name);
    }
}

TEST(PagePictureTest, PicturesDecodeUntilThePageAllowanceIsSpent) {
    const QByteArray largest = solidPng(QSize(4000, 4000));  // 64,000,000 bytes decoded
    const QByteArray small = solidPng(QSize(7, 5));
    OwnAllowance own;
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
        const DecodedPicture decoded = ui::decodePicture(c.bytes, own.allowance, kNoScaling);
        EXPECT_EQ(decoded.picture.size(), c.shown) << c.name;
        EXPECT_EQ(decoded.problem, c.problem) << c.name;
    }
}

// A page of forty pictures of 2000 x 8000 pixels from one PNG of 2 KB, as
// the help panel shows it: the pictures that fit the page's allowance, or
// what is left of the process's, are decoded; the others are refused from
// their headers, each for a fraction of a decode, taking nothing.
TEST(PagePictureTest, PicturesPastTheAllowanceAreRefusedBeforeTheyAreDecoded) {
    const QByteArray tall = testing_support::oneBitPng(QSize(2000, 8000));
    ASSERT_LT(tall.size(), 4000);
    const QSize shown(686, 2744);
    const qint64 keptBytes = qint64(shown.width()) * shown.height() * 4;
    const struct {
        const char* name;
        qint64 processBytes;
        int fit;
        QString refusal;
    } cases[] = {
        {"the page's allowance spent", PictureAllowance::kLargestProcessBytes, 8,
         QStringLiteral("the page's pictures would take more than 67108864 bytes")},
        {"what is left of the process's spent", 3 * keptBytes, 3,
         QStringLiteral("the pictures of all open pages would take more than 22588608 bytes")},
    };
    for (const auto& c : cases) {
        OwnAllowance own(c.processBytes);
        std::vector<DecodedPicture> kept;
        // The least of each, as a busy machine only ever adds to a measure:
        // both taken the same way, in turn.
        qint64 leastDecodeNs = std::numeric_limits<qint64>::max();
        qint64 leastRefusalNs = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 32; ++i) {  // those a page fetches
            const qint64 pageLeft = own.allowance.page().left();
            const qint64 processLeft = own.processLeft();
            const qint64 started = testing_support::threadCpuNs();
            DecodedPicture decoded = ui::decodePicture(tall, own.allowance, kViewerWidth);
            const qint64 spentNs = testing_support::threadCpuNs() - started;
            if (i < c.fit) {
                EXPECT_EQ(decoded.picture.size(), shown) << c.name << ", picture " << i;
                EXPECT_TRUE(decoded.problem.isEmpty()) << c.name << ": " << decoded.problem;
                leastDecodeNs = std::min(leastDecodeNs, spentNs);
                kept.push_back(std::move(decoded));
                continue;
            }
            EXPECT_TRUE(decoded.picture.isNull()) << c.name << ", picture " << i;
            EXPECT_EQ(decoded.problem, c.refusal) << c.name << ", picture " << i;
            EXPECT_EQ(own.allowance.page().left(), pageLeft) << c.name << ", picture " << i;
            EXPECT_EQ(own.processLeft(), processLeft) << c.name << ", picture " << i;
            leastRefusalNs = std::min(leastRefusalNs, spentNs);
        }
        EXPECT_EQ(own.allowance.page().left(), PictureAllowance::kLargestPageBytes - c.fit * keptBytes)
            << c.name;
        EXPECT_EQ(own.processLeft(), c.processBytes - c.fit * keptBytes) << c.name;
        EXPECT_LT(leastRefusalNs * 10, leastDecodeNs)
            << c.name << ": a refusal took " << leastRefusalNs << " ns, a decode " << leastDecodeNs << " ns";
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
        OwnAllowance own;
        const DecodedPicture decoded = ui::decodePicture(c.bytes, own.allowance, kNoScaling);
        EXPECT_TRUE(decoded.picture.isNull()) << c.name;
        EXPECT_TRUE(decoded.problem.startsWith(QString::fromUtf8(c.problem)))
            << c.name << ": " << decoded.problem;
        expectNothingTaken(own, c.name);
    }
}

// Text beside the pixels that would inflate to gigabytes is never inflated.
TEST(PagePictureTest, TextChunksOfAPngAreLeftUndecoded) {
    const QByteArray withText = testing_support::pngWithTextChunks(925000);
    ASSERT_GT(withText.size(), 900000);
    const QByteArray plain = ui::withoutPngText(withText);
    EXPECT_LT(plain.size(), 200);
    OwnAllowance own;
    const qint64 started = testing_support::threadCpuNs();
    const DecodedPicture decoded = ui::decodePicture(withText, own.allowance, kNoScaling);
    const qint64 decodeMs = (testing_support::threadCpuNs() - started) / 1000000;
    EXPECT_EQ(decoded.picture.size(), QSize(1, 1));
    EXPECT_LT(decodeMs, 1000);
    EXPECT_TRUE(decoded.picture.textKeys().isEmpty());
}

// Down to the viewer's width, ready to draw, laid out at the page's size.
TEST(PagePictureTest, PicturesAreScaledToTheViewerAndKeepTheirLaidOutSize) {
    OwnAllowance own;
    const DecodedPicture wide = ui::decodePicture(solidPng(QSize(3000, 1000)), own.allowance, 600);
    EXPECT_EQ(wide.picture.size(), QSize(600, 200));
    EXPECT_EQ(wide.picture.deviceIndependentSize().toSize(), QSize(3000, 1000));
    EXPECT_EQ(wide.picture.format(), QImage::Format_RGB32);
    const DecodedPicture translucent =
        ui::decodePicture(testing_support::translucentPng(QSize(50, 40)), own.allowance, 600);
    EXPECT_EQ(translucent.picture.size(), QSize(50, 40));
    EXPECT_EQ(translucent.picture.format(), QImage::Format_ARGB32_Premultiplied);
    // Drawn as what it is, not as its file's format.
    const DecodedPicture opaque = ui::decodePicture(
        testing_support::filledPng(QSize(30, 20), QImage::Format_ARGB32, Qt::blue), own.allowance, 600);
    EXPECT_EQ(opaque.picture.format(), QImage::Format_RGB32);
    EXPECT_EQ(opaque.picture.pixel(29, 19), QColor(Qt::blue).rgb());
    // What the page keeps is the scaled picture.
    const qint64 kept = 600 * 200 * 4 + 50 * 40 * 4 + 30 * 20 * 4;
    EXPECT_EQ(own.allowance.page().left(), PictureAllowance::kLargestPageBytes - kept);
    EXPECT_EQ(own.processLeft(), PictureAllowance::kLargestProcessBytes - kept);
}

// The process has a kept picture's bytes back once the last copy of its
// pixels is gone: a pixmap made from it, and the page lay-out's copy of
// that, share them. The page goes on counting them while it is shown.
TEST(PagePictureTest, AKeptPictureHoldsTheProcesssBytesUntilItsLastCopyGoes) {
    const QSize size(40, 30);
    const qint64 bytes = 40 * 30 * 4;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"opaque", solidPng(size)},
        {"translucent", testing_support::translucentPng(size)},
        {"opaque, with an alpha channel",
         testing_support::filledPng(size, QImage::Format_ARGB32, QColor(Qt::red))},
    };
    for (const auto& c : cases) {
        OwnAllowance own;
        QTextDocument layout;
        {
            const DecodedPicture decoded = ui::decodePicture(c.bytes, own.allowance, kNoScaling);
            ASSERT_EQ(decoded.picture.size(), size) << c.name;
            const QPixmap pixmap = QPixmap::fromImage(decoded.picture, Qt::NoFormatConversion);
            layout.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("p.png")), pixmap);
        }
        EXPECT_EQ(own.processLeft(), PictureAllowance::kLargestProcessBytes - bytes) << c.name;
        layout.clear();
        EXPECT_EQ(own.processLeft(), PictureAllowance::kLargestProcessBytes) << c.name;
        EXPECT_EQ(own.allowance.page().left(), PictureAllowance::kLargestPageBytes - bytes) << c.name;
    }
}

// Abandoned well into its work, a decode ends soon and gives nothing: far
// sooner, in its own processor time, than its time limit would end it.
TEST(PagePictureTest, AnAbandonedDecodeEndsSoon) {
    OwnAllowance own;
    std::atomic<bool> abandoned{false};
    std::atomic<bool> returned{false};
    std::atomic<qint64> endedCpuMs{0};
    DecodedPicture decoded;
    std::thread decoding([&] {
        decoded = ui::decodePicture(slowJpeg(), own.allowance, kViewerWidth, {&abandoned});
        endedCpuMs = cpuMs();
        returned = true;
    });
    waitFor([&] { return returned || cpuMsOf(decoding) >= 300; });
    ASSERT_FALSE(returned);
    // Let go of first, then read: what the decode spends while this thread
    // waits for its turn on a busy machine is not counted against it.
    abandoned = true;
    const qint64 abandonedCpuMs = cpuMsOf(decoding);
    EXPECT_TRUE(waitFor([&] { return bool(returned); }));
    decoding.join();
    const qint64 afterMs = endedCpuMs - abandonedCpuMs;
    EXPECT_LT(afterMs, testing_support::kMostDecodeMsAfterAbandoned);
    RecordProperty("processor_ms_after_abandoned", int(afterMs));
    EXPECT_TRUE(decoded.picture.isNull());
    EXPECT_TRUE(decoded.problem.isEmpty()) << decoded.problem;
    expectNothingTaken(own, "abandoned");
}

// A decode that runs past its time is refused, saying so, soon after.
TEST(PagePictureTest, ADecodePastItsTimeIsRefused) {
    OwnAllowance own;
    const qint64 started = cpuMs();
    const DecodedPicture decoded =
        ui::decodePicture(slowJpeg(), own.allowance, kViewerWidth, {nullptr, 200ms});
    const qint64 tookMs = cpuMs() - started;
    EXPECT_LT(tookMs, 3000);
    RecordProperty("processor_ms", int(tookMs));
    EXPECT_TRUE(decoded.picture.isNull());
    EXPECT_EQ(decoded.problem, QStringLiteral("not decoded within 200 ms of processor time"));
    expectNothingTaken(own, "past its time");
}

// A decode's time is the processor time it takes, not the wall clock: on a
// core it shares with five busy threads, a picture within its limit is
// decoded although the clock on the wall passes the limit meanwhile.
TEST(PagePictureTest, ADecodesTimeIsItsOwnProcessorTime) {
    const QByteArray picture = solidPng(QSize(3000, 3000));
    // The first decode of a run can cost half as much again as the next: the
    // limit is twice the most a decode took, and the busy core stretches the
    // wall clock to about six times what this one takes, so past the limit
    // unless this decode costs less than a third of the dearest.
    qint64 costNs = 0;
    for (int i = 0; i < 3; ++i) {
        OwnAllowance own;
        const qint64 started = testing_support::threadCpuNs();
        ASSERT_FALSE(ui::decodePicture(picture, own.allowance, kNoScaling).picture.isNull());
        costNs = std::max(costNs, testing_support::threadCpuNs() - started);
    }
    const std::chrono::milliseconds limit(2 * costNs / 1000000 + 1);

    OwnAllowance own;
    QElapsedTimer wall;
    DecodedPicture decoded;
    {
        const SharedCore busy(5);
        wall.start();
        decoded = ui::decodePicture(picture, own.allowance, kNoScaling, {nullptr, limit});
    }
    ASSERT_GT(wall.elapsed(), limit.count()) << "the decode was not slowed on the wall clock";
    EXPECT_EQ(decoded.picture.size(), QSize(3000, 3000));
    EXPECT_TRUE(decoded.problem.isEmpty()) << decoded.problem;
}

// While one page's picture decodes, another page's waits: what a decode
// holds on its way is there once in the process.
TEST(PagePictureTest, OneDecodeRunsAtATimeInTheProcess) {
    OwnAllowance slowPage;
    OwnAllowance quickPage;
    std::atomic<bool> abandoned{false};
    std::atomic<bool> slowReturned{false};
    std::atomic<bool> quickReturned{false};
    std::thread slow([&] {
        ui::decodePicture(slowJpeg(), slowPage.allowance, kViewerWidth, {&abandoned});
        slowReturned = true;
    });
    waitFor([&] { return slowReturned || cpuMsOf(slow) >= 300; });
    ASSERT_FALSE(slowReturned);

    const QByteArray small = solidPng(QSize(7, 5));
    DecodedPicture quick;
    std::thread quickDecode([&] {
        quick = ui::decodePicture(small, quickPage.allowance, kNoScaling);
        quickReturned = true;
    });
    // Another 500 ms of the slow decode's own time: far more than the quick
    // one needs, had it not waited.
    const qint64 seenMs = cpuMsOf(slow);
    waitFor([&] { return slowReturned || cpuMsOf(slow) >= seenMs + 500; });
    EXPECT_FALSE(slowReturned);
    EXPECT_FALSE(quickReturned);
    abandoned = true;
    EXPECT_TRUE(waitFor([&] { return bool(quickReturned); }));
    slow.join();
    quickDecode.join();
    EXPECT_EQ(quick.picture.size(), QSize(7, 5));
}

}  // namespace

// A page's pictures and sheets: fetched a few at a time, each arrival told,
// and let go of without waiting when the page goes.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "AbandonedDecode.h"
#include "ChildProcesses.h"
#include "EventWait.h"
#include "HeldWork.h"
#include "PeakMemory.h"
#include "PictureBytes.h"
#include "TestHttpServer.h"
#include "ThreadCpuTime.h"
#include "kits/QStringPrinter.h"
#include "platform/AppLog.h"
#include "ui/widgets/PagePicture.h"
#include "ui/widgets/PageResources.h"

namespace {

using ui::PageResources;
using ui::PictureAllowance;

constexpr int kWaitMs = 30000;
// The page fetches' threads, as the kernel names them.
const QString kFetchThreadName = QStringLiteral("page resource");

using testing_support::threadCpuMsNamed;

using testing_support::processCpuNs;
using testing_support::resetPeakMemory;

// Sanitizers keep freed memory back: the process's peak says nothing then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPeakMemoryMeans = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kPeakMemoryMeans = false;
#else
constexpr bool kPeakMemoryMeans = true;
#endif
#else
constexpr bool kPeakMemoryMeans = true;
#endif

// What the process's pictures may still take.
qint64 processPicturesLeft() { return PictureAllowance::processBudget()->left(); }

class PageResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        http_.server().Get(R"(/files/(.*))",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               const std::string name = request.matches[1];
                               {
                                   const std::lock_guard lock(mutex_);
                                   asked_.push_back(name);
                                   mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
                               }
                               testing_support::holdUntil([this] {
                                   const std::lock_guard lock(mutex_);
                                   return released_;
                               });
                               const std::lock_guard lock(mutex_);
                               --atOnce_;
                               const auto file = files_.find(name);
                               if (file == files_.end()) {
                                   response.status = 404;
                                   return;
                               }
                               ++served_;
                               response.set_content(file->second, "application/octet-stream");
                           });
        http_.start();
        platform::AppLog::setWriter([this](const QString&, const QString& line, bool) { logLines_ << line; });
        resources_.reset(at(""), at(""));
    }
    void TearDown() override {
        release();
        platform::AppLog::setWriter({});
    }

    void serve(const std::string& name, const QByteArray& bytes) {
        std::lock_guard lock(mutex_);
        files_[name] = bytes.toStdString();
    }
    // Until this, every request waits at the server.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    QUrl at(const std::string& name) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/files/%2")
                        .arg(http_.port())
                        .arg(QString::fromStdString(name)));
    }
    ::testing::AssertionResult waitForServer(const std::function<bool()>& done) {
        return testing_support::waitUntilWithoutEvents(
            [&] {
                const std::lock_guard lock(mutex_);
                return done();
            },
            kWaitMs);
    }

    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> asked_;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
    int served_ = 0;
    bool released_ = false;
    QStringList logLines_;
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer http_;
    PageResources resources_;
};

// The first few asked run; the rest wait their turn, and every arrival is
// told as it comes.
TEST_F(PageResourcesTest, AFewFetchesRunAtOnceAndEachArrivalIsTold) {
    constexpr int kAsked = 10;
    for (int i = 0; i < kAsked; ++i)
        serve("p" + std::to_string(i) + ".png", testing_support::solidPng(QSize(8, 8)));
    QSignalSpy arrivals(&resources_, &PageResources::arrived);
    QSignalSpy allArrived(&resources_, &PageResources::allArrived);
    for (int i = 0; i < kAsked; ++i)
        EXPECT_FALSE(
            resources_.lookup(QTextDocument::ImageResource, at("p" + std::to_string(i) + ".png")).isValid());
    EXPECT_EQ(resources_.running(), PageResources::kMostAtOnce);
    EXPECT_EQ(resources_.pending(), kAsked);
    ASSERT_TRUE(waitForServer([this] { return atOnce_ == PageResources::kMostAtOnce; }));
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(std::set<std::string>(asked_.begin(), asked_.end()),
                  (std::set<std::string>{"p0.png", "p1.png", "p2.png", "p3.png"}));
    }
    release();
    ASSERT_TRUE(testing_support::waitUntil([&] { return allArrived.count() == 1; }, kWaitMs));
    EXPECT_EQ(resources_.pending(), 0);
    std::set<QUrl> told;
    for (const QList<QVariant>& arrival : arrivals) told.insert(arrival.at(0).toUrl());
    EXPECT_EQ(int(arrivals.size()), kAsked);
    EXPECT_EQ(int(told.size()), kAsked);
    for (int i = 0; i < kAsked; ++i)
        EXPECT_EQ(
            resources_.lookup(QTextDocument::ImageResource, at("p" + std::to_string(i) + ".png")).userType(),
            QMetaType::QPixmap);
    std::lock_guard lock(mutex_);
    EXPECT_LE(mostAtOnce_, PageResources::kMostAtOnce);
}

// A new page while the last one's picture is still decoding: the main
// thread goes on at once, the decode stops soon on its own, and what it
// would have brought reaches no one.
TEST_F(PageResourcesTest, ANewPageLetsGoOfADecodeWithoutWaitingAndTheDecodeEndsSoon) {
    serve("slow.jpg", testing_support::manyScanJpeg(4000, 20000));
    release();
    QSignalSpy arrivals(&resources_, &PageResources::arrived);
    // The decode still running once reset() returns is what shows it was
    // not waited for. A decode let go of ends within tens of milliseconds
    // of its own time, which a busy machine may keep this thread from
    // looking within: so a new decode is let go of until one is seen
    // running after reset(), a few at most. One that reset() waited for is
    // never seen so.
    constexpr int kMostTries = 5;
    std::vector<qint64> atReset;
    QElapsedTimer took;
    for (int attempt = 1; attempt <= kMostTries && atReset.empty(); ++attempt) {
        resources_.lookup(QTextDocument::ImageResource, at("slow.jpg"));
        ASSERT_TRUE(waitForServer([this, attempt] { return served_ == attempt; }));
        // Well into the decode.
        ASSERT_TRUE(testing_support::waitUntil(
            [] {
                const std::vector<qint64> fetches = threadCpuMsNamed(kFetchThreadName);
                return fetches.size() == 1 && fetches.front() >= 300;
            },
            kWaitMs));
        took.start();
        resources_.reset(at("other/"), at(""));
        atReset = threadCpuMsNamed(kFetchThreadName);
        if (!atReset.empty()) RecordProperty("tries", attempt);
    }
    ASSERT_EQ(atReset.size(), 1u) << "no decode of " << kMostTries << " still ran once reset() returned";
    const qint64 abandonedCpuMs = atReset.front();
    // It ends far sooner, in its own processor time, than its time limit
    // would end it.
    qint64 lastSeenCpuMs = abandonedCpuMs;
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            const std::vector<qint64> fetches = threadCpuMsNamed(kFetchThreadName);
            if (fetches.empty()) return true;
            lastSeenCpuMs = fetches.front();
            return false;
        },
        kWaitMs))
        << "still decoding after " << took.elapsed() << " ms";
    EXPECT_LT(lastSeenCpuMs - abandonedCpuMs, testing_support::kMostDecodeMsAfterAbandoned);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(arrivals.size(), 0);
    EXPECT_TRUE(logLines_.isEmpty()) << logLines_.join('|');
}

// A result already on its way when the page changes reaches no one: the
// new page asks for the same address again.
TEST_F(PageResourcesTest, WhatTheLastPageAskedForNeverReachesTheNext) {
    serve("p.png", testing_support::solidPng(QSize(8, 8)));
    release();
    QSignalSpy arrivals(&resources_, &PageResources::arrived);
    resources_.lookup(QTextDocument::ImageResource, at("p.png"));
    // Fetched, decoded and posted, with no event handled meanwhile.
    ASSERT_TRUE(waitForServer([this] { return served_ == 1; }));
    ASSERT_TRUE(testing_support::waitUntilWithoutEvents(
        [] { return threadCpuMsNamed(kFetchThreadName).empty(); }, kWaitMs));

    resources_.reset(at("other/"), at(""));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(arrivals.size(), 0);
    EXPECT_FALSE(resources_.lookup(QTextDocument::ImageResource, at("p.png")).isValid());
    EXPECT_EQ(resources_.pending(), 1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return arrivals.size() == 1; }, kWaitMs));
    EXPECT_EQ(resources_.lookup(QTextDocument::ImageResource, at("p.png")).userType(), QMetaType::QPixmap);
}

// A picture's name counts from the page it is on, however often the drawer
// asked for it: the same name on the next page, at another base, is that
// page's picture.
TEST_F(PageResourcesTest, ANameCountsFromThePageItIsOn) {
    serve("p.png", testing_support::solidPng(QSize(8, 8)));
    serve("other/p.png", testing_support::solidPng(QSize(8, 8)));
    release();
    resources_.picture(QStringLiteral("p.png"));
    ASSERT_TRUE(waitForServer([this] { return served_ == 1; }));
    resources_.reset(at("other/"), at(""));
    resources_.picture(QStringLiteral("p.png"));
    ASSERT_TRUE(waitForServer([this] { return served_ == 2; }));
    const std::lock_guard lock(mutex_);
    EXPECT_EQ(asked_, (std::vector<std::string>{"p.png", "other/p.png"}));
}

// A page of forty pictures of 2000 x 8000 pixels (one PNG of 2 KB) in the
// help panel, the feed window and the update notes at once: what the three
// keep stays within what the process allows, a picture past that or past
// its page's own allowance is refused from its header, with a line saying
// which, and is never decoded; the process stays within 400 MB.
TEST_F(PageResourcesTest, ThreeViewersAtOnceKeepTheirPicturesWithinTheProcesssBudget) {
    constexpr int kPictures = 40;
    const auto name = [](int i) { return "tall" + std::to_string(i) + ".png"; };
    const QByteArray tall = testing_support::oneBitPng(QSize(2000, 8000));
    for (int i = 0; i < kPictures; ++i) serve(name(i), tall);
    release();
    // One decode's own processor time, as the help panel decodes: measured
    // just before the viewers fetch and just after, as a busy machine slows
    // the decodes of both alike.
    const auto decodeNsNow = [&] {
        PictureAllowance own(std::make_shared<ui::PictureBudget>(PictureAllowance::kLargestProcessBytes));
        const qint64 started = testing_support::threadCpuNs();
        EXPECT_FALSE(ui::decodePicture(tall, own, 686).picture.isNull());
        return testing_support::threadCpuNs() - started;
    };
    const qint64 decodeBeforeNs = decodeNsNow();
    const qint64 processLeft = processPicturesLeft();
    resetPeakMemory();
    const qint64 startedNs = processCpuNs();

    PageResources feedWindow;
    PageResources updateNotes;
    const struct {
        PageResources& resources;
        int width;
    } viewers[] = {{resources_, 343}, {feedWindow, 600}, {updateNotes, 631}};
    std::vector<std::unique_ptr<QSignalSpy>> settled;
    for (const auto& viewer : viewers) {
        viewer.resources.reset(at(""), at(""));
        viewer.resources.setViewerWidth(viewer.width);
        settled.push_back(std::make_unique<QSignalSpy>(&viewer.resources, &PageResources::allArrived));
    }
    for (int i = 0; i < kPictures; ++i)
        for (const auto& viewer : viewers) viewer.resources.lookup(QTextDocument::ImageResource, at(name(i)));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            return std::all_of(settled.begin(), settled.end(), [](const auto& spy) { return spy->count(); });
        },
        kWaitMs));
    const qint64 spentNs = processCpuNs() - startedNs;
    const qint64 peakMb = testing_support::peakMemoryMb();
    const qint64 decodeNs = (decodeBeforeNs + decodeNsNow()) / 2;

    qint64 keptBytes = 0;
    int shown = 0;
    for (const auto& viewer : viewers) {
        qint64 pageBytes = 0;
        for (int i = 0; i < kPictures; ++i) {
            const QVariant value = viewer.resources.lookup(QTextDocument::ImageResource, at(name(i)));
            if (value.userType() != QMetaType::QPixmap) continue;
            const QPixmap pixmap = value.value<QPixmap>();
            pageBytes += qint64(pixmap.width()) * pixmap.height() * 4;
            ++shown;
        }
        EXPECT_GT(pageBytes, 0) << viewer.width;
        EXPECT_LE(pageBytes, PictureAllowance::kLargestPageBytes) << viewer.width;
        keptBytes += pageBytes;
    }
    EXPECT_LE(keptBytes, processLeft);
    EXPECT_EQ(processPicturesLeft(), processLeft - keptBytes);
    const int fetched = 3 * kPictures;
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(served_, fetched);
    }
    const QString pageRefusal =
        QStringLiteral("Picture not shown: the page's pictures would take more than %1 bytes")
            .arg(PictureAllowance::kLargestPageBytes);
    const QString processRefusal =
        QStringLiteral("Picture not shown: the pictures of all open pages would take more than %1 bytes")
            .arg(PictureAllowance::kLargestProcessBytes);
    const QStringList refusals = logLines_.filter(QStringLiteral("Picture not shown: "));
    EXPECT_EQ(refusals.size(), fetched - shown) << logLines_.join('\n');
    // And once a page's pictures are all in, how many of them were not shown.
    int toldOfPage = 0;
    for (const QString& line : logLines_.filter(QStringLiteral("Page pictures not shown: ")))
        toldOfPage += line.section(QLatin1Char(' '), 4, 4).toInt();
    EXPECT_EQ(toldOfPage, fetched - shown) << logLines_.join('\n');
    int refusedForTheProcess = 0;
    for (const QString& line : refusals) {
        refusedForTheProcess += line.contains(processRefusal) ? 1 : 0;
        EXPECT_TRUE(line.contains(pageRefusal) || line.contains(processRefusal)) << line;
    }
    EXPECT_GT(refusedForTheProcess, 0);
    // Only what is kept was decoded: far less work than decoding every
    // picture fetched.
    EXPECT_LT(spentNs, fetched / 2 * decodeNs)
        << spentNs / 1000000 << " ms for " << shown << " pictures shown, one decode " << decodeNs / 1000000
        << " ms";
    RecordProperty("peak_mb", int(peakMb));
    RecordProperty("processor_ms", int(spentNs / 1000000));
    if (kPeakMemoryMeans) {
        EXPECT_LT(peakMb, 400);
    }
}

// A page's pictures go back to the process once the last copy of them is
// gone: when the page goes (a new page, or the viewer closed) and the
// lay-out that drew them lets go of them too.
TEST_F(PageResourcesTest, APagesPicturesGoBackToTheProcessWithTheirLastCopy) {
    serve("p.png", testing_support::translucentPng(QSize(100, 50)));
    release();
    const qint64 pictureBytes = 100 * 50 * 4;
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<PageResources>&)> pageGoes;
    } cases[] = {
        {"a new page", [this](std::unique_ptr<PageResources>& page) { page->reset(at("other/"), at("")); }},
        {"the viewer closed", [](std::unique_ptr<PageResources>& page) { page.reset(); }},
    };
    for (const auto& c : cases) {
        const qint64 before = processPicturesLeft();
        auto page = std::make_unique<PageResources>();
        page->reset(at(""), at(""));
        QSignalSpy settled(page.get(), &PageResources::allArrived);
        page->lookup(QTextDocument::ImageResource, at("p.png"));
        ASSERT_TRUE(testing_support::waitUntil([&] { return settled.count() == 1; }, kWaitMs)) << c.name;
        QTextDocument layout;
        layout.addResource(QTextDocument::ImageResource, at("p.png"),
                           page->lookup(QTextDocument::ImageResource, at("p.png")));
        EXPECT_EQ(processPicturesLeft(), before - pictureBytes) << c.name;
        c.pageGoes(page);
        EXPECT_EQ(processPicturesLeft(), before - pictureBytes) << c.name << ": the lay-out still holds it";
        layout.clear();
        EXPECT_EQ(processPicturesLeft(), before) << c.name;
    }
}

// The decoder's allocation limit is the process's, set once as it starts:
// a viewer made later leaves it as it is.
TEST_F(PageResourcesTest, AViewerLeavesTheProcesssPictureLimitAlone) {
    EXPECT_EQ(QImageReader::allocationLimit(),
              int(ui::PictureAllowance::kLargestDecodeBytes / (1024 * 1024)));
    QImageReader::setAllocationLimit(100);
    { const PageResources another; }
    EXPECT_EQ(QImageReader::allocationLimit(), 100);
    ui::limitPictureDecoding();
}

}  // namespace

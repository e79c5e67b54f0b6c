// A page's style sheets fetched from a site on this computer: together,
// within one deadline for all of them, and let go of when the page's
// reading is cancelled.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "HeldWork.h"
#include "TestHttpServer.h"
#include "kits/QStringPrinter.h"
#include "ui/widgets/PageSheets.h"
#include "ui/widgets/SheetFetch.h"

namespace {

using ui::PageSheet;
using ui::PageSheets;
using ui::SheetFetch;
using SteadyClock = std::chrono::steady_clock;

// How long a slow sheet keeps its reply.
constexpr std::chrono::seconds kSlowReply{1};
// How often a trickling sheet sends a byte: far more often than a fetch's
// idle limit, so only a deadline ends it.
constexpr std::chrono::milliseconds kTrickleGap{100};
constexpr std::chrono::milliseconds kHeldMoment{200};
// The longest the reader promises to wait for a page's sheets, held here
// apart from the constant that sets it.
constexpr std::chrono::seconds kPromisedWait{4};
// Twice the promised wait: a sheet answered this long after it is asked
// finds the reading over, however busy the machine.
constexpr std::chrono::seconds kLateReply{8};
constexpr int kServerThreads = 32;

std::string ruleOf(const std::string& name) { return "." + name + " { color: red }"; }
QString keptRuleOf(const QString& name) { return QStringLiteral(".%1 {color: red}\n").arg(name); }

class SheetFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Threads enough to answer every sheet at once, and a queue of new
        // connections as long (the server's own holds 5, and a connection
        // past it waits a second to try again), so that only the fetch
        // bounds how many run together.
        http_.server().new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
        http_.server().set_socket_options([this](socket_t socket) {
            httplib::default_socket_options(socket);
            listening_ = socket;
        });
        http_.server().Get(R"(/slow/(\w+)\.css)",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               std::unique_lock lock(mutex_);
                               mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
                               changed_.wait_for(lock, kSlowReply, [this] { return released_; });
                               --atOnce_;
                               response.set_content(ruleOf(request.matches[1]), "text/css");
                           });
        // Held until kMostAtOnce sheets have come in all, then a moment
        // more: the sheets fetched together are at the server together, and
        // one more started with them would come in meanwhile.
        http_.server().Get(R"(/held/(\w+)\.css)",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               {
                                   const std::lock_guard lock(mutex_);
                                   ++heldArrivals_;
                                   mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
                               }
                               testing_support::holdUntil([this] {
                                   const std::lock_guard lock(mutex_);
                                   return released_ || heldArrivals_ >= SheetFetch::kMostAtOnce;
                               });
                               std::unique_lock lock(mutex_);
                               changed_.wait_for(lock, kHeldMoment, [this] { return released_; });
                               --atOnce_;
                               response.set_content(ruleOf(request.matches[1]), "text/css");
                           });
        // Answered once the sheet named in the path before it has been
        // ("none": at once), with `padding_` characters after its rule.
        http_.server().Get(R"(/after/(\w+)/(\w+)\.css)", [this](const httplib::Request& request,
                                                                httplib::Response& response) {
            const std::string before = request.matches[1];
            const std::string name = request.matches[2];
            testing_support::holdUntil([&] {
                const std::lock_guard lock(mutex_);
                return released_ || before == "none" ||
                       std::find(answered_.begin(), answered_.end(), before) != answered_.end();
            });
            const std::lock_guard lock(mutex_);
            answered_.push_back(name);
            response.set_content(ruleOf(name) + "/*" + std::string(padding_, 'x') + "*/", "text/css");
        });
        // Answered whole, but kLateReply after it is asked.
        http_.server().Get(R"(/late/(\w+)\.css)",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               std::unique_lock lock(mutex_);
                               changed_.wait_for(lock, kLateReply, [this] { return released_; });
                               response.set_content(ruleOf(request.matches[1]), "text/css");
                           });
        // Never ends: a byte every kTrickleGap while the fetch stays. The
        // reading's cancel flag rises when `cancelAtTrickling_` trickle at
        // once.
        http_.server().Get(
            R"(/trickle/(\w+)\.css)", [this](const httplib::Request&, httplib::Response& response) {
                {
                    const std::lock_guard lock(mutex_);
                    if (++trickling_ == cancelAtTrickling_) {
                        cancelledAt_ = SteadyClock::now();
                        cancelled_ = true;
                    }
                    changed_.notify_all();
                }
                response.set_chunked_content_provider(
                    "text/css",
                    [this](size_t, httplib::DataSink& sink) {
                        if (!sink.write(" ", 1)) return false;
                        std::unique_lock lock(mutex_);
                        return !changed_.wait_for(lock, kTrickleGap, [this] { return released_; });
                    },
                    [this](bool) {
                        const std::lock_guard lock(mutex_);
                        --trickling_;
                        changed_.notify_all();
                    });
            });
        http_.start();
        ASSERT_EQ(::listen(listening_, kServerThreads), 0);
    }
    void TearDown() override {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Reads the page's sheets, linked as `paths` at the server's root.
    QString read(const QStringList& paths) {
        std::vector<PageSheet> sheets;
        for (const QString& path : paths) sheets.push_back({true, path});
        PageSheets pageSheets(
            QUrl(QStringLiteral("http://127.0.0.1:%1/page.html").arg(http_.port())),
            [](const QUrl& name) { return name; }, SheetFetch({}, cancelled_, logLines_));
        const QString rules = pageSheets.rules(sheets, ui::ReaderLimits(), 10);
        notes_ = pageSheets.notes();
        return rules;
    }
    QString at(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(http_.port()).arg(path);
    }
    // Until every trickling reply has ended: its fetch has gone.
    bool waitForNoneTrickling(std::chrono::milliseconds within) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [this] { return trickling_ == 0; });
    }

    platform::BackgroundWork::CancelFlag cancelled_{false};
    QStringList logLines_;
    QStringList notes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
    int heldArrivals_ = 0;
    std::vector<std::string> answered_;
    qsizetype padding_ = 0;
    int trickling_ = 0;
    int cancelAtTrickling_ = 0;
    SteadyClock::time_point cancelledAt_;
    socket_t listening_ = -1;
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer http_;
};

// Eight sheets that are each held until all eight are asked for come
// together: fetched one after another, the first would be held until the
// test stopped making progress.
TEST_F(SheetFetchTest, SheetsHeldUntilAllAreAskedForComeTogether) {
    QStringList paths;
    QString expected;
    for (int i = 0; i < 8; ++i) {
        paths << QStringLiteral("held/s%1.css").arg(i);
        expected += keptRuleOf(QStringLiteral("s%1").arg(i));
    }
    EXPECT_EQ(read(paths), expected);
    {
        const std::lock_guard lock(mutex_);
        EXPECT_EQ(mostAtOnce_, 8);
    }
    EXPECT_TRUE(logLines_.isEmpty()) << logLines_.join(u'|').toStdString();
}

// More sheets than run at once wait their turn, and all come.
TEST_F(SheetFetchTest, AtMostAFewSheetsAreFetchedAtOnce) {
    QStringList paths;
    QString expected;
    for (int i = 0; i < SheetFetch::kMostAtOnce + 4; ++i) {
        paths << QStringLiteral("held/s%1.css").arg(i);
        expected += keptRuleOf(QStringLiteral("s%1").arg(i));
    }
    EXPECT_EQ(read(paths), expected);
    const std::lock_guard lock(mutex_);
    EXPECT_EQ(mostAtOnce_, SheetFetch::kMostAtOnce);
}

// Sheets that never end, or come after the promised wait, are left at the
// deadline and their fetches cancelled, one log line each; the page keeps
// the sheets that came.
TEST_F(SheetFetchTest, SheetsStillComingAtTheDeadlineAreLeftAndLogged) {
    const QStringList paths{QStringLiteral("slow/a.css"),     QStringLiteral("trickle/t0.css"),
                            QStringLiteral("trickle/t1.css"), QStringLiteral("late/l.css"),
                            QStringLiteral("slow/b.css"),     QStringLiteral("trickle/t2.css"),
                            QStringLiteral("trickle/t3.css")};
    QElapsedTimer took;
    took.start();
    // The late sheet's rule would be kept had the reading waited for it.
    EXPECT_EQ(read(paths), keptRuleOf(QStringLiteral("a")) + keptRuleOf(QStringLiteral("b")));
    EXPECT_GE(took.elapsed(), std::chrono::milliseconds(kPromisedWait).count());
    QStringList expected;
    for (const QString& path : paths)
        if (!path.startsWith(QStringLiteral("slow/")))
            expected << QStringLiteral("Style sheet not shown: not arrived within %1 s (%2)")
                            .arg(kPromisedWait.count())
                            .arg(at(path));
    EXPECT_EQ(logLines_, expected);
    // Cancelled, not left to run out their own time limit.
    EXPECT_TRUE(waitForNoneTrickling(std::chrono::seconds(10)));
}

// The sheets come last first; the rules and the character budget still go
// by the page's order: the first two fit within it, the third does not.
TEST_F(SheetFetchTest, WhatIsKeptGoesByThePagesOrderNotTheOrderSheetsComeIn) {
    padding_ = PageSheets::kMostSheetCharacters * 2 / 5;
    const QStringList paths{QStringLiteral("after/c1/c0.css"), QStringLiteral("after/c2/c1.css"),
                            QStringLiteral("after/none/c2.css")};
    EXPECT_EQ(read(paths), keptRuleOf(QStringLiteral("c0")) + keptRuleOf(QStringLiteral("c1")));
    EXPECT_EQ(notes_, QStringList{QStringLiteral("style sheets past %1 characters in all not read")
                                      .arg(PageSheets::kMostSheetCharacters)});
    EXPECT_TRUE(logLines_.isEmpty()) << logLines_.join(u'|').toStdString();
    const std::lock_guard lock(mutex_);
    EXPECT_EQ(answered_, (std::vector<std::string>{"c2", "c1", "c0"}));
}

// Cancelling the page's reading ends it at once, before the deadline,
// and every fetch with it; nothing is logged of a page not shown.
TEST_F(SheetFetchTest, CancellingTheReadingEndsItAndEveryFetchAtOnce) {
    cancelAtTrickling_ = 4;
    EXPECT_EQ(read({QStringLiteral("trickle/t0.css"), QStringLiteral("trickle/t1.css"),
                    QStringLiteral("trickle/t2.css"), QStringLiteral("trickle/t3.css")}),
              QString());
    const auto returned = SteadyClock::now();
    ASSERT_TRUE(cancelled_);
    {
        const std::lock_guard lock(mutex_);
        // Well before the deadline would have ended it, however busy the
        // machine.
        EXPECT_LT(returned - cancelledAt_, std::chrono::seconds(2));
    }
    EXPECT_TRUE(logLines_.isEmpty()) << logLines_.join(u'|').toStdString();
    EXPECT_TRUE(waitForNoneTrickling(std::chrono::seconds(10)));
}

}  // namespace

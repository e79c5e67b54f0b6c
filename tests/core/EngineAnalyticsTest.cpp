#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "EngineHarness.h"
#include "EventWait.h"
#include "analytics/LogToAnalytics.h"

using namespace analytics;

using core_testing::EngineHarness;

namespace {

// The engine as the sender sees it, counting the sender's reads of its
// offline switch: each read is a hit the sender took in one of its passes.
class CountingHost : public AnalyticsHost {
public:
    explicit CountingHost(AnalyticsHost& engine) : engine_(engine) {}

    bool SystemOffline() const override {
        ++offlineReads;
        return engine_.SystemOffline();
    }
    bool GetAppAnalyticsEnabled() const override { return engine_.GetAppAnalyticsEnabled(); }
    QString AppVersion() const override { return engine_.AppVersion(); }
    QString ExecutableFileName() const override { return engine_.ExecutableFileName(); }

    mutable std::atomic<int> offlineReads{0};

private:
    AnalyticsHost& engine_;
};

}  // namespace

// The engine with the real sender thread: the thread reads the engine's
// switches while the main thread logs and queues, and the engine stops the
// thread before it goes away.
TEST(EngineWithSender, QueuesOnTheRunningSenderAndShutsDownCleanly) {
    EngineHarness h;
    auto parts = h.parts();
    parts.addEvent = nullptr;  // events go to the sender's own queue
    std::unique_ptr<CountingHost> counting;
    parts.makeAnalytics = [&counting](AnalyticsHost& host) {
        counting = std::make_unique<CountingHost>(host);
        AnalyticsSettings settings;
        settings.collectUrl = QStringLiteral("http://127.0.0.1:9/collect");  // nothing listens there
        settings.trackingId = QStringLiteral("UA-TEST-1");
        settings.connectTimeoutMs = 200;
        settings.transferTimeoutMs = 200;
        return std::make_unique<LogToAnalytics>(*counting, settings, SystemIdentity{});
    };
    auto engine = std::make_unique<core::Quorvane_Engine>(parts);
    ASSERT_NE(engine->GA, nullptr);
    EXPECT_EQ(engine->GA->AppName, engine->getMyAppName());
    engine->SetSystemOffline(true);  // the sender drops hits while offline
    engine->Init();
    // The main thread logs until the sender has taken what the start
    // queued, reading the engine's switch on its own thread meanwhile.
    EXPECT_TRUE(testing_support::waitUntil([&] {
        engine->Log("APP", "main thread line", false);
        return counting->offlineReads > 0;
    }));
    EXPECT_FALSE(engine->GA->IsFinished());
    engine.reset();
}

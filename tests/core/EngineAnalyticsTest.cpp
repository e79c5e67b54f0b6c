#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "EngineHarness.h"
#include "analytics/LogToAnalytics.h"

using namespace analytics;

using core_testing::EngineHarness;

// The engine with the real sender thread: the thread reads the engine's
// switches while the main thread logs and queues, and the engine stops the
// thread before it goes away.
TEST(EngineWithSender, QueuesOnTheRunningSenderAndShutsDownCleanly) {
    EngineHarness h;
    auto parts = h.parts();
    parts.addEvent = nullptr;  // events go to the sender's own queue
    parts.makeAnalytics = [](AnalyticsHost& host) {
        AnalyticsSettings settings;
        settings.collectUrl = QStringLiteral("http://127.0.0.1:9/collect");  // nothing listens there
        settings.trackingId = QStringLiteral("UA-TEST-1");
        settings.connectTimeoutMs = 200;
        settings.transferTimeoutMs = 200;
        return std::make_unique<LogToAnalytics>(host, settings, SystemIdentity{});
    };
    auto engine = std::make_unique<core::Quorvane_Engine>(parts);
    ASSERT_NE(engine->GA, nullptr);
    EXPECT_EQ(engine->GA->AppName, engine->getMyAppName());
    engine->SetSystemOffline(true);  // the sender drops hits while offline
    engine->Init();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1200) {
        engine->Log("APP", "main thread line", false);
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    EXPECT_FALSE(engine->GA->IsFinished());
    engine.reset();
}

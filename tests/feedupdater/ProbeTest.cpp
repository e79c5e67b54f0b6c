// The feed check's connection probe: a name lookup as background work whose
// answer comes back on the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include "EventWait.h"
#include "feedupdater/UpdaterEngine.h"

namespace {

using feedupdater::UpdaterEngine;

TEST(ConnectionProbe, AnswersOnTheMainThreadForEachCheck) {
    UpdaterEngine::reset();
    const struct {
        const char* host;
        bool connected;
    } cases[] = {{"127.0.0.1", true}, {"localhost", true}, {"", false}};
    for (const auto& c : cases) {
        UpdaterEngine::configuration().domainName = QString::fromLatin1(c.host);
        int answers = 0;
        bool connected = !c.connected;
        bool onMainThread = false;
        // Two probes at once, as two quick checks make them.
        for (int i = 0; i < 2; ++i)
            UpdaterEngine::probeConnection([&](bool answer) {
                ++answers;
                connected = answer;
                onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            });
        ASSERT_TRUE(testing_support::waitUntil([&] { return answers == 2; }, testing_support::kEventWaitMs))
            << c.host;
        EXPECT_EQ(connected, c.connected) << c.host;
        EXPECT_TRUE(onMainThread);
    }
    UpdaterEngine::reset();
}

}  // namespace

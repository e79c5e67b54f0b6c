// The engine's update checker: made in Init, pointed at the site setting,
// verified with the loopback key, and its completion reported in the log.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>

#include "EngineHarness.h"
#include "EventWait.h"
#include "ScopedVariable.h"
#include "ScriptedResponder.h"
#include "TestHttpServer.h"
#include "UpdateSigning.h"
#include "core/AppSettings.h"
#include "updater/UpdateChecker.h"

namespace {

using core_testing::EngineHarness;

using testing_support::ScopedVariable;

TEST(EngineUpdateCheck, InitChecksTheSiteAndLogsTheResult) {
    const auto keys = updatesign::generateKeyPair();
    // Before the server, whose handler counts in it until the server stops.
    std::atomic<int> fetches{0};
    TestHttpServer server;
    server.server().Get(
        "/releases/timer/UpdateInformation.json", [&](const httplib::Request&, httplib::Response& res) {
            ++fetches;
            res.set_content(updatesign::signPacket("[]", keys.privateKeyPem), "application/json");
        });
    const int port = server.start();
    const QByteArray site = "http://127.0.0.1:" + QByteArray::number(port);
    ScopedVariable siteUrl("QUORVANE_SITE_URL", site);
    ScopedVariable key("QUORVANE_UPDATE_PUBLIC_KEY", QByteArray::fromStdString(keys.publicKeyHex));
    Tarn::UpdateChecker::SetToolRunner(
        [](const QString&, const QStringList&, int) { return Tarn::UpdateChecker::ToolRun{}; });
    testing_support::ScopedScriptedResponder boxes;

    EngineHarness h;
    auto parts = h.parts();
    parts.makeUpdateChecker = nullptr;  // the real checker
    h.engine = std::make_unique<core::Quorvane_Engine>(parts);
    core::Quorvane_Engine& engine = *h.engine;
    engine.Init();
    ASSERT_NE(engine.UpdateChecker, nullptr);
    EXPECT_EQ(engine.UpdateChecker->UpdateURL,
              QString::fromLatin1(site) + "/releases/timer/UpdateInformation.json");
    EXPECT_TRUE(engine.UpdateChecker->AllowRedirection);
    const QStringList lines = engine.AppLog();
    const qsizetype header = lines.indexOf(QRegularExpression(".*Update information file:$"));
    ASSERT_GE(header, 0);
    EXPECT_TRUE(lines[header + 1].endsWith(engine.UpdateChecker->UpdateURL));
    EXPECT_TRUE(lines[header + 2].endsWith("UpdateChecker: ExecuteAsync"));

    ASSERT_TRUE(testing_support::waitUntil([&] { return !engine.StartupUpdateCheck; },
                                           testing_support::kEventWaitMs));
    EXPECT_TRUE(engine.AppLog().last().endsWith("No updates available"));
    EXPECT_TRUE(boxes->shown().empty());  // the check at start tells nobody

    engine.StartUpdateCheck();  // the update button
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return !boxes->shown().empty(); }, testing_support::kEventWaitMs));
    EXPECT_TRUE(boxes->shown()[0].text.startsWith("Latest Version Installed"));
    EXPECT_EQ(fetches.load(), 2);
    Tarn::UpdateChecker::SetToolRunner(nullptr);
}

TEST(EngineUpdateCheck, TheKeySettingCountsForLoopbackAddressesOnly) {
    ScopedVariable key("QUORVANE_UPDATE_PUBLIC_KEY", "ABCDEF");
    EXPECT_EQ(core::updatePublicKey("https://127.0.0.1:4443/releases/timer/UpdateInformation.json"),
              "ABCDEF");
    EXPECT_EQ(core::updatePublicKey("https://localhost/x"), "ABCDEF");
    EXPECT_EQ(core::updatePublicKey("https://www.quorvane.com/x"), core::builtInUpdatePublicKey());
    EXPECT_EQ(core::updatePublicKey("https://127.0.0.1.example.com/x"), core::builtInUpdatePublicKey());
    EXPECT_EQ(core::builtInUpdatePublicKey().size(), 588);
}

}  // namespace

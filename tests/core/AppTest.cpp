/*
 * Runs the application object through its start and shutdown with the engine's outside parts
 * replaced by fakes. The first test makes the steps of the start one by one: create the App, bind
 * the menu handlers, open the engine, then ask for the main window. The others go through
 * App::_Main, once with a part that throws and once up to a normal quit. App is a process-wide
 * single instance, so each test has to leave none behind.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <stdexcept>

#include "EngineHarness.h"
#include "ScriptedResponder.h"
#include "core/widgets/App.h"
#include "core/widgets/MainMenuBar.h"
#include "platform/AppLog.h"

using core::App;
using core_testing::EngineHarness;

namespace {

// Records, when the main window is asked for, whether the engine was ready.
class StartWindows : public core_testing::FakeWindows {
public:
    // The base call keeps the request in the recorded list. The App or its engine may still be
    // null here, so both are tested before BotDetails is read.
    void OpenMainWindow() override {
        FakeWindows::OpenMainWindow();
        App* app = App::instance();
        engineReadyAtMainWindow = app && app->Engine && app->Engine->BotDetails != nullptr;
    }
    bool engineReadyAtMainWindow = false;
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override { core::setEngineWindows(windows); }
    // The App goes first, so that its engine shuts down while the fake windows are still
    // installed. After _Main there is no instance left, and deleting a null pointer does nothing.
    void TearDown() override {
        delete App::instance();
        core::setEngineWindows(nullptr);
    }

    // The engine's parts call back into this harness, so it must outlive the App; TearDown runs
    // before the members are destroyed.
    EngineHarness h;
    testing_support::ScopedScriptedResponder boxes;
    std::shared_ptr<StartWindows> windows = std::make_shared<StartWindows>();
};

}  // namespace

TEST_F(Startup, EngineIsBuiltAndInitialisedBeforeTheMainWindowIsAskedFor) {
    bool engineWasNullDuringConstruction = false;
    auto parts = h.parts();
    // The wrapper below replaces parts.makeApi, so it needs its own copy of the first factory;
    // calling through parts would call itself.
    auto makeApi = parts.makeApi;
    parts.makeApi = [&](cloud::CloudHost& host) {
        // While the factory runs, the App exists but its Engine pointer is still null. Code called
        // during construction cannot reach the engine through the App.
        engineWasNullDuringConstruction = App::instance() && !App::instance()->Engine;
        auto api = makeApi(host);
        // h.api is set only by the factory, and Event_Open goes straight on to fetch the bot
        // details, so this is the moment to supply them. Without them BotDetails would stay null
        // and the readiness check would fail.
        h.api->botDetails = std::make_shared<cloud::RizovSessionDetails>();
        return api;
    };

    App* app = App::_NewAppInstance();
    ASSERT_EQ(App::instance(), app);
    EXPECT_EQ(app->MajorVersion(), 1);
    EXPECT_EQ(app->MinorVersion(), 0);
    EXPECT_EQ(app->BugVersion(), 0);
    EXPECT_EQ(app->NonReleaseVersion(), 69);
    EXPECT_EQ(app->StageCode(), 0);
    EXPECT_EQ(app->ShortVersion(), "");
    EXPECT_EQ(App::ExecutableFile().fileName(),
              QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    app->_ApplicationAddMenuHandlers();
    app->Event_Open(parts);
    EXPECT_TRUE(engineWasNullDuringConstruction);
    ASSERT_NE(app->Engine, nullptr);
    EXPECT_EQ(h.api->registerCalls, 1);  // empty data folder: a guest account
    EXPECT_EQ(h.api->botCalls, 1);
    EXPECT_EQ(h.events.back().action, "Startup");

    app->_MakeDefaultView();
    EXPECT_TRUE(windows->calls.contains("OpenMainWindow"));
    EXPECT_TRUE(windows->engineReadyAtMainWindow);

    // Ctrl+L's item is bound to the application's handler.
    windows->calls.clear();
    core::MainMenuBar::instance()->item("mShowLog")->trigger();
    EXPECT_EQ(windows->calls, QStringList{"ShowLogWindow"});
    EXPECT_TRUE(app->_mShowLog_Action());
    app->Event_Close();
}

TEST_F(Startup, AFailedStartOpensNoWindowAndExitsWithAnError) {
    auto parts = h.parts();
    // The exception leaves the engine's constructor half way. _Main turns it into exit code 1 and
    // a message box that ends with the exception's text.
    parts.makeApi = [](cloud::CloudHost&) -> std::unique_ptr<cloud::Quorvane_API> {
        throw std::runtime_error("disk on fire");
    };
    EXPECT_EQ(App::_Main(parts), 1);
    EXPECT_FALSE(windows->calls.contains("OpenMainWindow"));
    EXPECT_EQ(boxes->texts(), QStringList{"Quorvane could not start: disk on fire"});
    EXPECT_EQ(App::instance(), nullptr);
    // The engine that never finished is no longer the log's writer.
    platform::AppLog::app("after a failed start");
}

TEST_F(Startup, TheWholeSequenceRunsTheEventLoopAfterTheMainWindowAndEndsAtQuit) {
    bool barShownWhileRunning = false;
    // A zero timer fires only once the event loop runs, so the quit cannot come too early. It is
    // also what lets _Main return.
    QTimer::singleShot(0, qApp, [&] {
        // Without a main window of its own, the menu bar alone keeps the program reachable.
        barShownWhileRunning = core::MainMenuBar::instance()->shownAsWindow();
        QCoreApplication::quit();
    });
    EXPECT_EQ(App::_Main(h.parts()), 0);
    EXPECT_TRUE(windows->calls.contains("OpenMainWindow"));
    EXPECT_TRUE(barShownWhileRunning);
    EXPECT_EQ(App::instance(), nullptr);
    EXPECT_TRUE(QFileInfo(h.logPath()).isFile());
}

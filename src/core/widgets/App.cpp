#include "core/widgets/App.h"

#include <QAction>
#include <QApplication>
#include <QWidget>
#include <exception>

#include "core/AppSettings.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/MainMenuBar.h"
#include "core/widgets/TrayStatusBar.h"
#include "platform/DebugLog.h"
#include "platform/Dialogs.h"
#include "updater/UpdateHandOver.h"

namespace core {

App*& App::registered() {
    static App* app = nullptr;
    return app;
}

App* App::instance() { return registered(); }

Quorvane_Engine* App::engine() {
    App* app = instance();
    return app ? app->Engine.get() : nullptr;
}

App::App() = default;

QFileInfo App::ExecutableFile() { return QFileInfo(QCoreApplication::applicationFilePath()); }

App::~App() {
    if (registered() == this) registered() = nullptr;
    Engine.reset();
}

App* App::_NewAppInstance() {
    auto* app = new App();
    const AppVersion& version = appVersion();
    QCoreApplication::setApplicationVersion(version.ShortVersion);
    MainMenuBar::instance();
    installTrayStatusBar();
    registered() = app;
    return app;
}

void App::_ApplicationAddMenuHandlers() {
    if (QAction* showLog = MainMenuBar::instance()->item(QStringLiteral("mShowLog")))
        connect(showLog, &QAction::triggered, this, [this] { _mShowLog_Action(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &App::Event_Close);
}

void App::Event_Open() { Event_Open(EngineParts{}); }

namespace {

std::function<void()>& crashHooksInstaller() {
    static std::function<void()> install;
    return install;
}

}  // namespace

void App::SetCrashHooksInstaller(std::function<void()> install) {
    crashHooksInstaller() = std::move(install);
}

void App::Event_Open(const EngineParts& parts) {
    // The crash hooks come first, so nothing later runs without them.
    if (crashHooksInstaller()) crashHooksInstaller()();
    auto engine = std::make_unique<Quorvane_Engine>(parts);
    Engine = std::move(engine);
    Engine->Init();
}

// A readied update handed over at "Quit & Install" installs now, once.
void App::Event_Close() { Tarn::ReleasePendingUpdate(); }

bool App::_mShowLog_Action() {
    engineWindows().ShowLogWindow();
    return true;
}

void App::_MakeDefaultView() {
    engineWindows().OpenMainWindow();
    // Until the window layer provides a main window, the menu bar alone
    // keeps the program reachable (Exit, Show Log).
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) return;
    }
    MainMenuBar::instance()->showAsWindow();
}

namespace {

// No window may open on an engine that is missing or half set up: report
// and leave.
int failStart(App* app, const QString& reason) {
    platform::debugLog(QStringLiteral("Start-up failed: ") + reason);
    platform::Dialogs::message(QStringLiteral("Quorvane could not start: ") + reason);
    delete app;
    return 1;
}

}  // namespace

int App::_Main(const EngineParts& parts) {
    App* app = _NewAppInstance();
    app->_ApplicationAddMenuHandlers();
    try {
        app->Event_Open(parts);
    } catch (const std::exception& error) {
        return failStart(app, QString::fromUtf8(error.what()));
    } catch (...) {
        return failStart(app, QStringLiteral("unknown error"));
    }
    app->_MakeDefaultView();
    const int code = QApplication::exec();
    delete app;
    return code;
}

}  // namespace core

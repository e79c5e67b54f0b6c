#pragma once

#include <QString>
#include <memory>

namespace cloud {
struct RizovSession;
}

namespace core {

// The windows and tools the engine must reach, which live in higher layers.
// The window layer implements this and installs it at start; until then
// every call does nothing (and the main window counts as not visible).
class EngineWindows {
public:
    virtual ~EngineWindows() = default;

    // Log window (vlLog). Both create and open it when it is not open.
    virtual void ShowLogWindow() {}
    virtual void LogShowAndScrollToBottom() {}

    // Main window (vlQuorvane). The accessor opens it when it is not open,
    // so each of these does too.
    virtual void OpenMainWindow() {}
    virtual void ShowMainWindow() {}
    virtual bool MainWindowVisible() { return false; }
    virtual void MainWindowRefreshSessions() {}
    // "Enable bots" starts checked.
    virtual bool MainWindowEnableBots() { return true; }

    // Session timer window (vlTimer).
    virtual void ShowTimerWindow() {}
    virtual void SetTimerSession(std::shared_ptr<cloud::RizovSession> /*session*/, bool /*botsEnabled*/) {}
    // Closes it when it is open; opens nothing.
    virtual void CloseTimerWindow() {}

    // Entries of the status menu that belong to other subsystems.
    virtual void OpenWebAddress(const QString& /*url*/) {}
    virtual void ShowBugReport() {}
    virtual void ShowFeatureRequest() {}
    virtual void CheckForUpdatesFromFeed() {}
};

// The installed implementation (a do-nothing one until something is installed).
EngineWindows& engineWindows();
// Installs an implementation; an empty pointer restores the do-nothing one.
void setEngineWindows(std::shared_ptr<EngineWindows> windows);

}  // namespace core

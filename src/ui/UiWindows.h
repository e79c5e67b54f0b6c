#pragma once

#include <QUrl>
#include <functional>

#include "core/EngineWindows.h"

namespace ui {

// How the windows layer answers the engine: the main window, the timer and
// log windows, and the system browser.
class UiWindows : public core::EngineWindows {
public:
    // Opens a web address; the real one hands it to the desktop's browser.
    // False when nothing could be started for it.
    using UrlOpener = std::function<bool(const QUrl&)>;
    explicit UiWindows(UrlOpener opener = {});

    void ShowLogWindow() override;
    void LogShowAndScrollToBottom() override;

    void OpenMainWindow() override;
    void ShowMainWindow() override;
    bool MainWindowVisible() override;
    void MainWindowRefreshSessions() override;
    bool MainWindowEnableBots() override;

    void ShowTimerWindow() override;
    void SetTimerSession(std::shared_ptr<cloud::RizovSession> session, bool botsEnabled) override;
    void CloseTimerWindow() override;

    void OpenWebAddress(const QString& url) override;
    void ShowBugReport() override;
    void ShowFeatureRequest() override;
    void CheckForUpdatesFromFeed() override;

private:
    UrlOpener opener_;
};

// Installs the windows layer into the engine and the helpers below it.
void installUiWindows();

}  // namespace ui

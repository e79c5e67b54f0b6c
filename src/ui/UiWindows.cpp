/*
 * Passes the engine's requests on to the main, timer and log windows, the bug reporter, the
 * updater and the browser. No window pointer is kept: each request looks its window up when it
 * arrives. installUiWindows connects all this to the engine, the updaters and the helpers.
 */
#include "ui/UiWindows.h"

#include <QCheckBox>
#include <QDesktopServices>

#include "bugreport/ui/BugReporter.h"
#include "feedupdater/UpdaterEngine.h"
#include "feedupdater/ui/UpdateWindow.h"
#include "helpers/WindowHelpers.h"
#include "platform/AppLog.h"
#include "ui/main/vlQuorvane.h"
#include "ui/timer/vlLog.h"
#include "ui/timer/vlTimer.h"
#include "updater/ui/UpdateWindowInstall.h"

namespace ui {

UiWindows::UiWindows(UrlOpener opener) : opener_(std::move(opener)) {
    // From here on opener_ can be called, so OpenWebAddress need not test it.
    if (!opener_) opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void UiWindows::ShowLogWindow() { vlLog::instance()->Show(); }
void UiWindows::LogShowAndScrollToBottom() { vlLog::instance()->ShowAndScrollToBottom(); }

void UiWindows::OpenMainWindow() { vlQuorvane::instance(); }

// A window that is already visible is not brought forward by show alone, hence raise for the
// stacking order and activateWindow for the keyboard focus.
void UiWindows::ShowMainWindow() {
    vlQuorvane* window = vlQuorvane::instance();
    window->show();
    window->raise();
    window->activateWindow();
}

bool UiWindows::MainWindowVisible() { return vlQuorvane::instance()->isVisible(); }
void UiWindows::MainWindowRefreshSessions() { vlQuorvane::instance()->RefreshSessions(); }
bool UiWindows::MainWindowEnableBots() { return vlQuorvane::instance()->chkEnableBots()->isChecked(); }

void UiWindows::ShowTimerWindow() { vlTimer::instance()->Show(); }

void UiWindows::SetTimerSession(std::shared_ptr<cloud::RizovSession> session, bool botsEnabled) {
    vlTimer::instance()->SetSession(std::move(session), botsEnabled);
}

void UiWindows::CloseTimerWindow() {
    // Uses find, whose null result means there is nothing to close.
    if (vlTimer* window = vlTimer::find()) window->close();
}

void UiWindows::OpenWebAddress(const QString& url) {
    // A desktop without a browser fails quietly: the log at least tells.
    if (!opener_(QUrl(url)))
        platform::AppLog::app(QStringLiteral("The web browser could not be started for ") + url);
}

void UiWindows::ShowBugReport() { BugReporter::BugReporter::showBugReport(); }
void UiWindows::ShowFeatureRequest() { BugReporter::BugReporter::showFeatureRequest(); }
void UiWindows::CheckForUpdatesFromFeed() { feedupdater::UpdaterEngine::CheckForUpdates(); }

void installUiWindows() {
    core::setEngineWindows(std::make_shared<UiWindows>());
    feedupdater::installFeedUpdaterWindows();
    Tarn::installUpdateWindow();
    // The log window is looked up when the hook runs, not while it is being installed.
    ZoHelper::InstallWidgetHooks([] { vlLog::instance()->ShowAndScrollToBottom(); });
}

}  // namespace ui

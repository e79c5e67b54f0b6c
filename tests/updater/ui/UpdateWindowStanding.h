#pragma once

#include <QLabel>
#include <QPointer>
#include <string>

#include "EventWait.h"
#include "updater/ui/TarnUpdateWindow.h"

namespace updater_testing {

inline const char* stageName(TarnUpdateWindow::Stage stage) {
    switch (stage) {
        case TarnUpdateWindow::ChoosingUpdate:
            return "ChoosingUpdate";
        case TarnUpdateWindow::Downloading:
            return "Downloading";
        case TarnUpdateWindow::ReadyToInstall:
            return "ReadyToInstall";
        case TarnUpdateWindow::ShowingError:
            return "ShowingError";
        case TarnUpdateWindow::Cancelled:
            return "Cancelled";
    }
    return "?";
}

// Where an update window stands, for a wait that ran out: its stage and
// the message it shows (its last error, once it shows one).
inline std::string windowStanding(const TarnUpdateWindow* window) {
    if (window == nullptr) return "the update window is gone";
    const auto* message = window->findChild<QLabel*>(QStringLiteral("lblInstallMessage"));
    return std::string("the update window is at stage ") + stageName(window->CurrentStage()) +
           ", showing \"" + (message != nullptr ? message->text().toStdString() : std::string()) + "\"";
}

// Waits until the window reaches stage. A window that shows an error, was
// cancelled or went can no longer download or get ready, so a wait for that
// ends at once.
inline ::testing::AssertionResult waitForWindowStage(TarnUpdateWindow* window, TarnUpdateWindow::Stage stage,
                                                     int timeoutMs) {
    const QPointer<TarnUpdateWindow> watched(window);
    const auto current = [&] { return watched ? int(watched->CurrentStage()) : -1; };
    return testing_support::waitFor(
        std::string("the update window to reach stage ") + stageName(stage),
        [&] { return current() == stage; }, timeoutMs, [&] { return windowStanding(watched.data()); },
        [&] {
            const int now = current();
            return (stage == TarnUpdateWindow::Downloading || stage == TarnUpdateWindow::ReadyToInstall) &&
                   (now < 0 || now == TarnUpdateWindow::ShowingError || now == TarnUpdateWindow::Cancelled);
        });
}

}  // namespace updater_testing

/*
 * Fills the status menu with a fixed list of entries and carries out an entry when its
 * Event_Action() is called. The action is chosen by the entry's tag, not its title, and all of
 * them except quitting go to engineWindows().
 */
#include "core/StatusMenu.h"

#include <QCoreApplication>

#include "core/AppSettings.h"
#include "core/EngineWindows.h"
#include "platform/AppLog.h"

namespace core {

void StatusMenu::build() {
    // Clearing first lets build() run again without doubling the entries; an item someone still
    // holds by shared_ptr stays alive.
    items_.clear();
    auto item = [this](const char* title, int tag) {
        items_.push_back(std::make_shared<vlMenuItem>(title, tag));
    };
    item("Show Window", ShowWindow);
    item("Show Log", ShowLog);
    items_.push_back(vlMenuItem::separator());
    item("Visit Website...", VisitWebsite);
    item("Check for updates...", CheckForUpdates);
    item("Report Bug...", ReportBug);
    item("Request Feature...", RequestFeature);
    items_.push_back(vlMenuItem::separator());
    item("Quit", Quit);
}

void vlMenuItem::Event_Action() const {
    // No entry beeps or speaks on this desktop: none carries tag 2 or a speak text.
    platform::AppLog::app(QStringLiteral("Menu click: ") + Title);
    auto& windows = engineWindows();
    switch (tag) {
        case StatusMenu::Quit:
            QCoreApplication::quit();
            break;
        case StatusMenu::ShowWindow:
            windows.ShowMainWindow();
            break;
        case StatusMenu::ShowLog:
            windows.ShowLogWindow();
            break;
        case StatusMenu::VisitWebsite:
            windows.OpenWebAddress(makerWebsite());
            break;
        case StatusMenu::ReportBug:
            windows.ShowBugReport();
            break;
        case StatusMenu::RequestFeature:
            windows.ShowFeatureRequest();
            break;
        case StatusMenu::CheckForUpdates:
            windows.CheckForUpdatesFromFeed();
            break;
        // Separators (tag 0) and unknown tags end here: the click has been logged above and
        // nothing else happens.
        default:
            break;
    }
}

}  // namespace core

#pragma once

#include <QString>
#include <functional>

class NamedStrings;

namespace ZoHelper {

// The text stored under the key, or the empty text when there is none.
QString GetStr(const NamedStrings& store, const QString& key);

// Writes the message to the debug output. With show, also brings up the
// log window (through the hook the window layer installs) and shows the
// message in a modal box.
void DebugLog(const QString& message, bool show);

// What this layer needs of the windows above it. The window layer installs
// them at start; until then they do nothing.
struct WindowHooks {
    std::function<void()> showLogWindow;  // open the log window and scroll it to its end
    std::function<void()> alertBeep;      // the system's alert sound
};
void InstallWindowHooks(WindowHooks hooks);

// Sounds the installed alert beep, if any.
void AlertBeep();

}  // namespace ZoHelper

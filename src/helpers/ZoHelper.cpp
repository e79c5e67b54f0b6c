/*
 * Sends messages to the log and window actions to replaceable hooks, kept in one static object
 * that starts out default-constructed.
 */
#include "helpers/ZoHelper.h"

#include "platform/DebugLog.h"
#include "platform/Dialogs.h"

namespace ZoHelper {
namespace {

WindowHooks& Hooks() {
    static WindowHooks hooks;
    return hooks;
}

}  // namespace

// The message is logged in either case; with show set, the log window hook runs before the dialog.
void DebugLog(const QString& message, bool show) {
    platform::debugLog(message);
    if (!show) return;
    if (Hooks().showLogWindow) Hooks().showLogWindow();
    platform::Dialogs::message(message);
}

void InstallWindowHooks(WindowHooks hooks) { Hooks() = std::move(hooks); }

void AlertBeep() {
    if (Hooks().alertBeep) Hooks().alertBeep();
}

}  // namespace ZoHelper

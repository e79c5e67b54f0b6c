/*
 * Gives code below the window layer its text lookup, logging and beep; the log window and the beep
 * are reached through one shared set of hooks, tested before each call.
 */
#include "ZoHelper.h"

#include "NamedStrings.h"
#include "platform/DebugLog.h"
#include "platform/Dialogs.h"

namespace ZoHelper {
namespace {

WindowHooks& Hooks() {
    static WindowHooks hooks;
    return hooks;
}

}  // namespace

QString GetStr(const NamedStrings& store, const QString& key) {
    QString text;
    store.Get(key, text);
    return text;
}

void DebugLog(const QString& message, bool show) {
    platform::debugLog(message);
    if (!show) return;
    if (Hooks().showLogWindow) Hooks().showLogWindow();
    platform::Dialogs::message(message);
}

// Replaces both hooks together, so one left empty switches its action off.
void InstallWindowHooks(WindowHooks hooks) { Hooks() = std::move(hooks); }

void AlertBeep() {
    if (Hooks().alertBeep) Hooks().alertBeep();
}

}  // namespace ZoHelper

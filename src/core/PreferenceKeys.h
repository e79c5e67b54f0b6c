#pragma once

#include <QString>
#include <variant>

namespace prefs {
class NamedStrings;
}

namespace core {

// Every preference the program keeps. The table behind it (PreferenceKeys.cpp)
// holds each one's key in the preferences file, its type and its defaults;
// nothing else in the program spells a key.
enum class Preference {
    Interval,
    FirstRun,
    UserName,
    UserId,
    UserIdToken,
    UserRefreshToken,
    AppAnalyticsEnabled,
    TimerWindowOnTop,
    CheckForUpdates,
};

// A preference value; which alternative a key holds is its type.
using PreferenceValue = std::variant<QString, qint64, bool>;

// Typed readings; an absent key reads as the table's whenAbsent value.
QString readText(const prefs::NamedStrings& store, Preference preference);
qint64 readInteger(const prefs::NamedStrings& store, Preference preference);
// True only for the stored text "true".
bool readBoolean(const prefs::NamedStrings& store, Preference preference);

// Stores value (of the key's type) in its stored form: an empty text or
// false removes the key, a number is its decimal text.
void writePreference(prefs::NamedStrings& store, Preference preference, const PreferenceValue& value);

// The defaults of a start without usable preferences, written once, in the
// table's order: every first-start value for a new file, only those marked
// NewOrUnreadable after an unreadable one.
enum class FirstStart { NewFile, UnreadableFile };
void writeFirstStartDefaults(prefs::NamedStrings& store, FirstStart start);

// The key of a window's saved position: the window name and "WindowPos".
QString windowPositionKey(const QString& windowName);

}  // namespace core

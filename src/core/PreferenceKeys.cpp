#include "core/PreferenceKeys.h"

#include <QtGlobal>
#include <array>

#include "prefs/NamedStrings.h"

namespace core {
namespace {

// Which start without usable preferences writes a key's first-start value.
enum class FirstStartWrite {
    Never,
    NewFileOnly,      // only when there was no file at all
    NewOrUnreadable,  // also when the file was there but could not be read
};

struct PreferenceKey {
    Preference preference;
    const char* key;
    // What a reading gives when the key is absent; also the key's type.
    PreferenceValue whenAbsent;
    PreferenceValue onFirstStart;
    FirstStartWrite firstStartWrite;
};

using W = FirstStartWrite;
const QString kNoText;

// The one table of preference keys, in the order the first start writes them.
const std::array<PreferenceKey, 9>& table() {
    static const std::array<PreferenceKey, 9> keys = {{
        {Preference::Interval, "interval", qint64(0), qint64(60), W::NewFileOnly},
        {Preference::FirstRun, "firstRun", qint64(1), qint64(1), W::NewFileOnly},
        {Preference::UserName, "username", kNoText, kNoText, W::NewOrUnreadable},
        {Preference::UserId, "userID", kNoText, kNoText, W::NewOrUnreadable},
        {Preference::UserIdToken, "userToken", kNoText, kNoText, W::NewOrUnreadable},
        {Preference::UserRefreshToken, "userRefreshToken", kNoText, kNoText, W::NewOrUnreadable},
        {Preference::AppAnalyticsEnabled, "appAnalyticsEnabled", qint64(0), qint64(1), W::NewFileOnly},
        {Preference::TimerWindowOnTop, "timerWindowOnTop", false, true, W::NewOrUnreadable},
        // Written by the engine at every start instead.
        {Preference::CheckForUpdates, "checkForUpdates", qint64(0), qint64(0), W::Never},
    }};
    return keys;
}

const PreferenceKey& preferenceKey(Preference preference) {
    for (const PreferenceKey& entry : table()) {
        if (entry.preference == preference) return entry;
    }
    Q_UNREACHABLE();
}

template <typename T>
T readAs(const prefs::NamedStrings& store, Preference preference) {
    const PreferenceKey& entry = preferenceKey(preference);
    Q_ASSERT(std::holds_alternative<T>(entry.whenAbsent));
    T value = std::get<T>(entry.whenAbsent);
    store.Get(QLatin1String(entry.key), value);
    return value;
}

}  // namespace

QString readText(const prefs::NamedStrings& store, Preference preference) {
    return readAs<QString>(store, preference);
}
qint64 readInteger(const prefs::NamedStrings& store, Preference preference) {
    return readAs<qint64>(store, preference);
}
bool readBoolean(const prefs::NamedStrings& store, Preference preference) {
    return readAs<bool>(store, preference);
}

void writePreference(prefs::NamedStrings& store, Preference preference, const PreferenceValue& value) {
    const PreferenceKey& entry = preferenceKey(preference);
    Q_ASSERT(value.index() == entry.whenAbsent.index());
    std::visit([&](const auto& typed) { store.Set(QLatin1String(entry.key), typed); }, value);
}

void writeFirstStartDefaults(prefs::NamedStrings& store, FirstStart start) {
    for (const PreferenceKey& entry : table()) {
        const bool writes = entry.firstStartWrite == W::NewOrUnreadable ||
                            (entry.firstStartWrite == W::NewFileOnly && start == FirstStart::NewFile);
        if (writes) writePreference(store, entry.preference, entry.onFirstStart);
    }
}

QString windowPositionKey(const QString& windowName) { return windowName + QStringLiteral("WindowPos"); }

}  // namespace core

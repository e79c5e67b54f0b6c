#pragma once

#include <QString>

namespace prefs {
class NamedStrings;
}

namespace ZoHelper {

// The text stored under the key, or the empty text when there is none. It
// belongs to the helpers' module but lives beside the store it reads, so
// the helpers library stays below the preferences store.
QString GetStr(const prefs::NamedStrings& store, const QString& key);

}  // namespace ZoHelper

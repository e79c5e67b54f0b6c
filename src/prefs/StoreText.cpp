/*
 * Turns the store's reader, which writes into a variable, into a returned value.
 */
#include "prefs/StoreText.h"

#include "prefs/NamedStrings.h"

namespace ZoHelper {

QString GetStr(const prefs::NamedStrings& store, const QString& key) {
    QString text;
    store.Get(key, text);
    return text;
}

}  // namespace ZoHelper

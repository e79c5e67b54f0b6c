/*
 * Stores and reads single text values in an ini file laid out like registry keys. Both directions
 * build the entry name through groupOf(), and each call opens the file anew, so no state is shared
 * beyond the path.
 */
#include "feedupdater/LastUpdateVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "feedupdater/FeedSettings.h"

namespace feedupdater {

IniPrefStore::IniPrefStore() : filePath_(QDir(configFolder()).filePath(QStringLiteral("Registry.ini"))) {}

QString IniPrefStore::groupOf(const QString& keyName) {
    // A key name cannot add groups of its own: separators become blanks.
    QString key = keyName;
    // QSettings reads "/" as a group separator; with this, "Acme/Tool" stays one group, "Acme
    // Tool".
    key.replace(QLatin1Char('/'), QLatin1Char(' ')).replace(QLatin1Char('\\'), QLatin1Char(' '));
    return QStringLiteral("HKEY_CURRENT_USER/Software/") + key;
}

QString IniPrefStore::LoadPrefValue(const QString& keyName, const QString& valueName) {
    QSettings settings(filePath_, QSettings::IniFormat);
    return settings.value(groupOf(keyName) + QLatin1Char('/') + valueName).toString();
}

void IniPrefStore::SavePrefValue(const QString& keyName, const QString& valueName, const QString& value) {
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QSettings settings(filePath_, QSettings::IniFormat);
    settings.setValue(groupOf(keyName) + QLatin1Char('/') + valueName, value);
    // Writes the value out now instead of at some later turn of the event loop.
    settings.sync();
}

}  // namespace feedupdater

/*
 * Works out the program's addresses, paths and update key on each call instead of storing them, so
 * a changed environment variable counts from the next call on. Only the version record is built
 * once and kept.
 */
#include "core/AppSettings.h"

#include <QDir>
#include <QUrl>

#include "kits/NetworkPolicy.h"
#include "kits/ServiceSettings.h"
#include "platform/Folders.h"

namespace core {

const AppVersion& appVersion() {
    static const AppVersion version;
    return version;
}

QString makerWebsite() { return kits::ServiceSettings::current().site().address(); }

QString supportEmail() {
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_SUPPORT_EMAIL").trimmed();
    return fromEnvironment.isEmpty() ? QStringLiteral("support@quorvane.app") : fromEnvironment;
}

QString dataFolderPath() {
    return QDir(platform::applicationDataFolder()).filePath(QLatin1String(kDataFolderName));
}

QString prefsFilePath() { return QDir(dataFolderPath()).filePath(QLatin1String(kPrefsFileName)); }

QString updateInformationUrl() { return kits::ServiceSettings::current().updateInformationUrl(); }

QString builtInUpdatePublicKey() { return QStringLiteral(QUORVANE_UPDATE_PUBLIC_KEY); }

QString updatePublicKey(const QString& updateUrl) {
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_UPDATE_PUBLIC_KEY").trimmed();
    if (!fromEnvironment.isEmpty() && kits::isLoopbackHost(QUrl(updateUrl).host())) return fromEnvironment;
    return builtInUpdatePublicKey();
}

}  // namespace core

#include "core/AppSettings.h"

#include <QDir>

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

}  // namespace core

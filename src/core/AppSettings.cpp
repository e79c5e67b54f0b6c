#include "core/AppSettings.h"

namespace core {

const AppVersion& appVersion() {
    static const AppVersion version;
    return version;
}

QString makerWebsite() { return QStringLiteral("https://www.quorvane.app"); }

QString supportEmail() { return QStringLiteral("support@quorvane.app"); }

QString updateInformationUrl() {
    return makerWebsite() + QStringLiteral("/releases/timer/UpdateInformation.json");
}

}  // namespace core

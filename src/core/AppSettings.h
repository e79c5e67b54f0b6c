#pragma once

#include <QString>

namespace core {

// Fixed facts about the program: its version data and the maker's addresses.
struct AppVersion {
    qint64 MajorVersion = 1;
    qint64 MinorVersion = 0;
    qint64 BugVersion = 0;
    qint64 NonReleaseVersion = 69;
    qint64 StageCode = 0;  // 0 development, 1 alpha, 2 beta, 3 final
    QString LongVersion;
    QString ShortVersion;
    QString PackageInfo;
};

// The one version record of the running program.
const AppVersion& appVersion();

// The maker's web site (the site setting, QUORVANE_SITE_URL), "https://..."
// without a trailing slash.
QString makerWebsite();
// $QUORVANE_SUPPORT_EMAIL when set and not blank, else the maker's address.
QString supportEmail();
// The site setting's address + "/releases/timer/UpdateInformation.json".
QString updateInformationUrl();
// The key that verifies update descriptions: the built-in one, or
// $QUORVANE_UPDATE_PUBLIC_KEY while the update address's host is this
// computer (a shipped program always uses its built-in key).
QString updatePublicKey(const QString& updateUrl);
QString builtInUpdatePublicKey();

// The data folder's name inside the user's application-data folder.
inline constexpr const char* kDataFolderName = "vlQuorvane";
inline constexpr const char* kLogFileName = "vlQuorvane.log";
inline constexpr const char* kPrefsFileName = "vlQuorvane.preferences";

// The data folder's path, and the preferences file's path inside it.
QString dataFolderPath();
QString prefsFilePath();

}  // namespace core

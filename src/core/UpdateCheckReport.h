#pragma once

#include <QString>

namespace core {

// The update checker's result codes.
namespace UpdateResult {
inline constexpr int NotYetChecked = -9999;
inline constexpr int UpdateAlreadyInProgress = -100;
inline constexpr int UnsupportedOS = -70;
inline constexpr int NoWritePermission = -50;
inline constexpr int ErrorOccurred = -1;
inline constexpr int NoUpdateAvailable = 0;
inline constexpr int IgnoredUpdateAvailable = 1;
inline constexpr int UpdateAvailable = 2;
inline constexpr int RequiredUpdateAvailable = 3;
inline constexpr int FetchingUpdateInfo = 4;
inline constexpr int PageNotFound = 404;
}  // namespace UpdateResult

// What a finished update check reports: one log line, and a box text when
// the member must be told (empty when not).
struct UpdateCheckReport {
    QString logLine;
    QString boxText;
};

// startupCheck: the check made at start, whose "no updates" result is only logged.
UpdateCheckReport reportUpdateResult(int result, bool startupCheck, const QString& supportEmail);

}  // namespace core

#pragma once

#include <QString>

namespace feedupdater {

// The offer window's download texts ("UpdateWindow.k...").
QString kNetworkError();
QString kFailedToDownloadFile();
QString kFailedToDownloadFile2();
QString kFailedToWriteUpdater();
QString kFailedToLaunchUpdater();

// The message of a failed download transfer: network error, blank line,
// "Result: R Response: S", and a detail line chosen by the status, else by
// the libcurl result. Empty for an aborted transfer (result 42): no box.
QString downloadFailureText(int result, long status);

}  // namespace feedupdater

/*
 * Supplies the download failure texts, each looked up under an "UpdateWindow." key with its
 * English default beside it. downloadFailureText() puts the network error text, both numbers and a
 * detail line together; the labels and details are fixed English and bypass the lookup.
 */
#include "feedupdater/DownloadMessages.h"

#include "platform/LocalText.h"

namespace feedupdater {
namespace {

QString text(const char* name, const char* defaultText) {
    return platform::LocalText::get(QStringLiteral("UpdateWindow.") + QLatin1String(name),
                                    QString::fromUtf8(defaultText));
}

}  // namespace

QString kNetworkError() { return text("kNetworkError", "Download failed with a network error."); }
QString kFailedToDownloadFile() {
    return text("kFailedToDownloadFile", "Failed to download file. We got less bytes than we should.");
}
QString kFailedToDownloadFile2() {
    return text("kFailedToDownloadFile2", "Failed to download file. The file does not match the checksum.");
}
QString kFailedToWriteUpdater() {
    return text("kFailedToWriteUpdater", "Failed to write the updater to disc. No update was installed. ");
}
QString kFailedToLaunchUpdater() {
    return text("kFailedToLaunchUpdater", "Failed to launch the updater. Error %");
}

// The cases are libcurl result codes. Result 7 with status 0 gives "Result: 7 Response: 0" and
// then "Failed to connect to server."
QString downloadFailureText(int result, long status) {
    QString detail;
    switch (result) {
        case 5:
            detail = QStringLiteral("Failed to find IP for proxy server.");
            break;
        case 6:
            detail = QStringLiteral("Failed to find IP for update server.");
            break;
        case 7:
            detail = QStringLiteral("Failed to connect to server.");
            break;
        case 27:
            detail = QStringLiteral("Out of memory.");
            break;
        case 42:
            // Leaves before the status is looked at, so an abort stays silent even after a 404.
            return {};
        default:
            break;
    }
    // A listed status replaces the detail chosen above; another one, such as 403, keeps it. If
    // neither matches, the message ends with an empty line.
    if (status == 404)
        detail = QStringLiteral("File not found on server.");
    else if (status == 500)
        detail = QStringLiteral("Internal Server Error.");
    else if (status == 503)
        detail = QStringLiteral("Service Unavailable.");
    return kNetworkError() + QStringLiteral("\n\nResult: ") + QString::number(result) +
           QStringLiteral(" Response: ") + QString::number(status) + QLatin1Char('\n') + detail;
}

}  // namespace feedupdater

/*
 * Scales a download's byte counts by one shared whole-number factor.
 */
#include "updater/DownloadProgress.h"

namespace Tarn {

ProgressScale ScaleProgress(qint64 bytesReceived, qint64 totalBytes) {
    if (totalBytes > 1000) {
        // A total of 2,500,000 gives factor 2500: maximum 1000, and 1,250,000 received becomes
        // 500.
        const qint64 factor = totalBytes / 1000;
        return {totalBytes / factor, bytesReceived / factor};
    }
    return {totalBytes, bytesReceived};
}

}  // namespace Tarn

#pragma once

#include <QtGlobal>
#include <algorithm>

namespace platform {

// How far an archive that came from outside may unpack. One place, so that
// every road that unpacks one keeps the same bounds. Header only: the
// loadable archive module reads it too.
struct ArchiveLimits {
    // Unpacked bytes per byte of archive, and an absolute ceiling.
    static constexpr qint64 kSizeMultiple = 20;
    static constexpr qint64 kLargestTotalBytes = qint64(1) << 30;
    static constexpr qint64 kMostEntries = 10000;
    // Unpacked bytes per compressed byte of one entry, checked once the
    // entry has grown past kRatioFreeBytes (small files may compress well).
    static constexpr qint64 kLargestRatio = 100;
    static constexpr qint64 kRatioFreeBytes = qint64(1) << 20;

    qint64 largestTotalBytes = kLargestTotalBytes;
    qint64 mostEntries = kMostEntries;
    qint64 largestRatio = kLargestRatio;
    qint64 ratioFreeBytes = kRatioFreeBytes;

    // The limits for an archive of archiveBytes bytes.
    static ArchiveLimits forArchiveOf(qint64 archiveBytes) {
        ArchiveLimits limits;
        const qint64 bounded = std::clamp<qint64>(archiveBytes, 0, kLargestTotalBytes);
        limits.largestTotalBytes = std::min(bounded * kSizeMultiple, kLargestTotalBytes);
        return limits;
    }
};

}  // namespace platform

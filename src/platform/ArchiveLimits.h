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
    // An entry's name in bytes, and its folders. A whole path longer than
    // the system's PATH_MAX (4096) cannot be opened by name, and no program
    // folder nests anywhere near 128 levels; an archive that does is made
    // to hurt, and a tree that deep outgrows every path-based tool that
    // would later look at or remove it.
    static constexpr qint64 kLongestNameBytes = 4096;
    static constexpr qint64 kDeepestName = 128;
    // Folders, named or made on the way to an entry. A program's folder
    // holds a few dozen, a large one some hundreds; names of many levels in
    // separate branches would otherwise make millions from a small archive.
    static constexpr qint64 kMostFolders = 5000;
    // What one folder takes on disk (one block of the usual file systems),
    // counted toward the total like the bytes of a file.
    static constexpr qint64 kFolderBytes = 4096;

    qint64 largestTotalBytes = kLargestTotalBytes;
    qint64 mostEntries = kMostEntries;
    qint64 largestRatio = kLargestRatio;
    qint64 ratioFreeBytes = kRatioFreeBytes;
    qint64 longestNameBytes = kLongestNameBytes;
    qint64 deepestName = kDeepestName;
    qint64 mostFolders = kMostFolders;
    qint64 folderBytes = kFolderBytes;

    // The limits for an archive of archiveBytes bytes.
    static ArchiveLimits forArchiveOf(qint64 archiveBytes) {
        ArchiveLimits limits;
        const qint64 bounded = std::clamp<qint64>(archiveBytes, 0, kLargestTotalBytes);
        limits.largestTotalBytes = std::min(bounded * kSizeMultiple, kLargestTotalBytes);
        return limits;
    }
};

}  // namespace platform

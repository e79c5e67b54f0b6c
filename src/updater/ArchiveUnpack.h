#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>

#include "platform/ArchiveLimits.h"

namespace Tarn {

// One unpacking of a zip archive, read from a file or from memory.
struct UnpackRequest {
    QString archivePath;
    const void* data = nullptr;  // used when archivePath is ""
    size_t size = 0;
    QString destination;  // created when missing
    platform::ArchiveLimits limits;
    // Raised to stop early; the unpacking then fails like any other.
    const std::atomic<bool>* cancelled = nullptr;
    // Bytes written so far and the archive's announced total, now and then.
    std::function<void(qint64 written, qint64 total)> progress;
};

// Unpacks a zip archive into the request's destination and returns "" on
// success or a readable reason. Refuses, before anything is written, an
// archive with more entries (central-directory records), more folders or
// more announced bytes than the limits allow (each folder it makes counts
// its size on disk), an absolute path, a ".." component, an entry below a
// link, a link whose target leaves the destination or passes through
// another link of the archive, and an entry that is neither a file, a
// folder nor such a link.
// While writing, an entry that grows past its announced size, the total or
// the compression ratio of the limits fails the unpacking. Stored permission
// bits are kept without setuid, setgid and sticky. Whatever fails, nothing
// written is left: a destination made here is removed, and in one that
// existed the items the archive added are.
//
// The implementation lives in the archive module (libarchive); the program
// reaches it through ArchiveModule.h.
QString unpackZipArchive(const UnpackRequest& request);

// The same with the limits for the archive's size, for a file and for bytes
// in memory (the fuzz target and the bench).
QString unpackZipArchive(const QString& archivePath, const QString& destination);
QString unpackZipArchive(const void* data, size_t size, const QString& destination);

}  // namespace Tarn

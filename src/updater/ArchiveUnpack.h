#pragma once

#include <QString>

namespace Tarn {

// Unpacks a zip archive into destination (created when missing) and
// returns "" on success or a readable reason. Refuses, before anything is
// written, an archive with an absolute path, a ".." component, a link whose
// target leaves the destination, or an entry that is neither a file, a
// folder nor such a link. Stored permission bits are kept without
// setuid, setgid and sticky. A read or write error of any entry fails the
// whole unpacking; what was written until then stays inside destination.
QString unpackZipArchive(const QString& archivePath, const QString& destination);

// The same, reading the archive from memory (for the fuzz target).
QString unpackZipArchive(const void* data, size_t size, const QString& destination);

}  // namespace Tarn

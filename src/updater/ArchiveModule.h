#pragma once

#include <QString>

namespace Tarn {

struct UnpackRequest;

// The archive module's one entry point: unpacks as unpackZipArchive does
// and leaves "" or the reason in *reason.
using UnpackZipEntry = void (*)(const UnpackRequest* request, QString* reason);
inline constexpr const char* kUnpackZipSymbol = "quorvane_unpack_zip";

// Unpacks through the archive module, which is loaded the first time an
// update is unpacked, so libarchive and the libraries it brings stay out
// of every start. When the module cannot be loaded the reason says so (and
// the log has a line); a loaded module stays loaded.
QString unpackZipThroughModule(const UnpackRequest& request);

// Makes the loader take the module at path instead of the one beside the
// executable: tests and benchmarks run from folders of their own. Call
// before the first unpacking.
void setArchiveModulePath(const QString& path);

}  // namespace Tarn

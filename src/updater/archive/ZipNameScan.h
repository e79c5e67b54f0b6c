#pragma once

#include <QString>

namespace Tarn {

struct UnpackRequest;

// What the raw bytes of a zip say about its entry names.
struct RawZipNames {
    // "" when every name, in the central directory and in the local header
    // each record points at, is free of NUL bytes; else why not.
    QString refusal;
    // The local headers the central directory points at, each counted once:
    // the entries the reader will give.
    qint64 entries = 0;
};

// Reads the zip's central directory the way libarchive's seeking reader
// finds it and looks at every name's bytes. The reader stops a name at its
// first NUL byte, so a name that holds one would silently become another
// (a later entry could then replace a file the archive seems not to touch).
// Refuses an archive whose directory holds more records than the request's
// entry limit, wherever they point, by the end record's count or by the
// records met; stops when it is cancelled.
RawZipNames scanZipNames(const UnpackRequest& request);

}  // namespace Tarn

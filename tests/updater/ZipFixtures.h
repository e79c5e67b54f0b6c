#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace updater_tests {

// One entry of a zip made for a test.
struct ZipEntry {
    enum Kind { File, Folder, Link };
    QString name;
    Kind kind = File;
    QByteArray content;  // a file's bytes, or a link's target
    int permissions = 0644;
};

// A zip archive holding entries in the given order, as bytes; stored
// (the data stays findable in the bytes) or deflated.
enum class ZipCompression { Store, Deflate };
QByteArray makeZip(const std::vector<ZipEntry>& entries, ZipCompression compression = ZipCompression::Store);

// Where a zip's entry names are written: each record of the central
// directory, and the local header it points at.
enum class NameCopies { Both, LocalOnly, CentralOnly };

// The zip of makeZip (stored, no comment) with every byte marker in the
// chosen copies of the entry names turned into a NUL byte, which no zip
// writer puts there itself.
QByteArray makeZipWithNulInNames(const std::vector<ZipEntry>& entries, char marker, NameCopies copies);

// The zip of makeZip (stored, no comment) holding one entry, whose central
// directory repeats that entry's record copies times, every copy pointing
// at the same local header. The end record counts declaredRecords (the
// true count when -1).
QByteArray makeZipWithRepeatedRecord(const ZipEntry& entry, int copies, int declaredRecords = -1);

// A file whose zip64 extra field announces announcedBytes unpacked, which
// its stored content need not match.
struct AnnouncedFile {
    QString name;
    QByteArray content;
    qint64 announcedBytes = 0;
};

// A stored zip of those files, built byte by byte: no zip writer announces
// a size it does not write.
QByteArray makeZip64Announcing(const std::vector<AnnouncedFile>& files);

}  // namespace updater_tests

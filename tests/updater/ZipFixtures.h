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

}  // namespace updater_tests

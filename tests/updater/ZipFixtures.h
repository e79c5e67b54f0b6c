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

// A zip archive holding entries in the given order, as bytes.
QByteArray makeZip(const std::vector<ZipEntry>& entries);

}  // namespace updater_tests

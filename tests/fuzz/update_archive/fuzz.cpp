// Unpacks the input as an update archive into a fresh folder inside a
// private root and fails when anything lands outside that folder or a link
// inside it leads out.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "updater/ArchiveUnpack.h"

namespace {

const QTemporaryDir& root() {
    static QTemporaryDir dir;
    return dir;
}

bool staysInside(const QString& destination) {
    const QStringList top =
        QDir(root().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (top.size() > 1 || (top.size() == 1 && top.front() != QLatin1String("unpacked"))) return false;
    const QString rootPath = QDir(root().path()).canonicalPath() + QLatin1Char('/');
    QDirIterator it(destination, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo item(it.next());
        if (!item.isSymLink()) continue;
        const QString target = QFileInfo(item.symLinkTarget()).absoluteFilePath();
        if (!QDir::cleanPath(target).startsWith(rootPath)) return false;
        // Followed the way the system follows it, through other links.
        const QString resolved = item.canonicalFilePath();
        if (!resolved.isEmpty() && !resolved.startsWith(rootPath)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString destination = root().filePath(QStringLiteral("unpacked"));
    Tarn::unpackZipArchive(data, size, destination);
    if (!staysInside(destination)) std::abort();
    QDir(destination).removeRecursively();
    return 0;
}

#include "updater/ZipShell.h"

#include <QDir>
#include <QFileInfo>

#include "updater/ArchiveUnpack.h"

namespace Tarn {

ZipShell::ZipShell(int mode, QObject* parent) : QObject(parent), mode_(mode) {}

void ZipShell::Decompress(const QString& zipFile, const QString& destination) {
    resultFolderItem_ = destination.isEmpty() ? QFileInfo(zipFile).absolutePath() : destination;
    zipFile_ = zipFile;
    if (mode_ != 0) currentOperation_ = Decompressing;
    lastError_ =
        zipFile.isEmpty() ? QStringLiteral("No archive") : unpackZipArchive(zipFile, resultFolderItem_);
    if (!lastError_.isEmpty()) {
        emit Error();
        return;
    }
    DoCompleted();
}

void ZipShell::DoCompleted() {
    const QString folder = QDir::cleanPath(QFileInfo(resultFolderItem_).absoluteFilePath());
    if (currentOperation_ == Compressing) emit CompressCompleted(folder);
    if (currentOperation_ == Decompressing) emit DecompressCompleted(zipFile_, folder);
    resultFolderItem_.clear();
    zipFile_.clear();
    currentOperation_ = None;
}

void ZipShell::Compress(const QString& item, const QString& destination) {
    const QFileInfo itemInfo(item);
    const QString archiveName = itemInfo.fileName() + QStringLiteral(".zip");
    if (destination.isEmpty()) {
        resultFolderItem_ = QDir(itemInfo.absolutePath()).filePath(archiveName);
    } else if (QFileInfo(destination).isDir()) {
        resultFolderItem_ = QDir(destination).filePath(archiveName);
    } else {
        resultFolderItem_ = destination;
    }
}

QString ZipShell::ContentsOf(const QString&) { return {}; }

}  // namespace Tarn

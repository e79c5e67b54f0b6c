/*
 * Gives the updater its file work: hashing a download, making a temporary folder, testing whether
 * a tree can be written, and deleting. The two deleting functions do no walking of their own; they
 * open the folder above the target and hand that descriptor and the last path component to
 * TreeRemoval. IsWriteableRecursive walks by full paths instead, and it asks IsWriteable about
 * each item, as DeleteRecursive does about its starting point.
 */
#include "updater/ModuleHelpers.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "updater/TreeRemoval.h"

namespace Tarn {
namespace {

// Also the longest stretch read between two looks at the cancel flag: with full reads, a
// 2,500,000-byte file takes three passes and a fourth that returns 0.
constexpr qint64 kHashChunkBytes = 1000000;

// Returned by reference, so the setter assigns through it; the static is built on first use, which
// avoids any order of start-up between files.
QString& executableOverride() {
    static QString path;
    return path;
}

// The items of a folder, links included but never entered.
QFileInfoList itemsOf(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

// isDir() follows links, so a link to a folder has to be ruled out separately.
bool isRealFolder(const QFileInfo& item) { return item.isDir() && !item.isSymLink(); }

}  // namespace

QString HashOfFile(const QString& filePath, const std::atomic<bool>* cancelled) {
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile()) return {};
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    // OpenSSL's digest: Qt's own MD5 is about a third slower.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) != 1) return {};
    QByteArray chunk(kHashChunkBytes, Qt::Uninitialized);
    for (;;) {
        if (cancelled != nullptr && cancelled->load()) return {};
        const qint64 read = file.read(chunk.data(), kHashChunkBytes);
        if (read < 0) return {};
        if (read == 0) break;
        EVP_DigestUpdate(digest.get(), chunk.constData(), size_t(read));
    }
    // The buffer fits OpenSSL's largest digest; MD5 fills 16 bytes, which length reports and
    // toHex() doubles to 32 digits.
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.get(), value, &length) != 1) return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(value), int(length)).toHex());
}

QString GetTemporaryFolder() {
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("Tarn-XXXXXX")));
    if (!folder.isValid()) return {};
    // Otherwise the folder would be deleted as the local object goes out of scope, before the
    // caller could use the path.
    folder.setAutoRemove(false);
    // QTemporaryDir makes it owner-only; say so rather than rely on it.
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder.path();
}

bool IsWriteable(const QString& path) { return writeableAt(AT_FDCWD, QFile::encodeName(path).constData()); }

void DeleteRecursive(const QString& path) {
    const QFileInfo item(path);
    // exists() follows a link and is false when its target is gone; isSymLink() keeps such a
    // dangling link deletable.
    if (path.isEmpty() || (!item.exists() && !item.isSymLink()) || !IsWriteable(path)) return;
    if (!isRealFolder(item)) {
        QFile::remove(path);
        return;
    }
    // From the folder above, so that nothing below is reached by a full path.
    const QFileInfo folder(QDir::cleanPath(item.absoluteFilePath()));
    // cleanPath has dropped a trailing slash, so "/a/b/" arrives here as "b" and is not mistaken
    // for the root.
    if (folder.fileName().isEmpty()) return;  // the root
    const int above =
        open(QFile::encodeName(folder.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (above < 0) return;
    removeTreeAt(above, QFile::encodeName(folder.fileName()).constData());
    close(above);
}

void DeleteDSStoreRecursive(const QString& folder, const std::atomic<bool>* cancelled) {
    if (folder.isEmpty() || !isRealFolder(QFileInfo(folder))) return;
    // From the folder above, one folder at a time: an unpacked tree can be
    // deeper than a full path can reach.
    const QFileInfo item(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    if (item.fileName().isEmpty()) return;  // the root
    const int above =
        open(QFile::encodeName(item.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (above < 0) return;
    const auto isDSStore = [](const char* name) {
        return QFile::decodeName(name).compare(QLatin1String(".DS_Store"), Qt::CaseInsensitive) == 0;
    };
    removeFilesAt(above, QFile::encodeName(item.fileName()).constData(), isDSStore, cancelled);
    close(above);
}

bool IsWriteableRecursive(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo item(path);
    if (!item.exists() && !item.isSymLink()) return false;
    // A file, a link or a read-only folder is settled by its own flag, without a walk.
    if (!isRealFolder(item) || !IsWriteable(path)) return IsWriteable(path);
    QStringList walk{path};
    // The list grows while it is walked, so it is read by index and its size is asked anew each
    // time.
    for (qsizetype i = 0; i < walk.size(); ++i) {
        for (const QFileInfo& child : itemsOf(walk.at(i))) {
            if (!IsWriteable(child.filePath())) return false;
            if (isRealFolder(child)) walk << child.filePath();
        }
    }
    return true;
}

QString TrueExecutableFile() {
    if (!executableOverride().isEmpty()) return executableOverride();
    return QCoreApplication::applicationFilePath();
}

void SetExecutableFileForTesting(const QString& path) { executableOverride() = path; }

}  // namespace Tarn

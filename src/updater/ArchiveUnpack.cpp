/*
 * Unpacks a zip archive with libarchive in two passes over the same source. The first pass reads
 * the headers and refuses names, links and kinds of entry that do not fit below the destination;
 * only when it finds nothing to refuse is the folder made and the second pass run. Each pass opens
 * a reader of its own through the same callback, which is how a file and a block of memory share
 * the code. The steps hand back an empty string for success or the reason, and the first reason
 * ends the work.
 */
#include "updater/ArchiveUnpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>

namespace Tarn {
namespace {

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;
using OpenReader = std::function<int(archive*)>;

// How much libarchive takes from the file at a time; an archive in memory needs no such size.
constexpr size_t kReadBlockBytes = 64 * 1024;

// Zip is the one format registered, so other kinds of archive are not recognised. Null when
// libarchive cannot allocate a reader.
ArchiveReader newZipReader() {
    ArchiveReader reader(archive_read_new(), &archive_read_free);
    // The central directory is what counts: an archive cut short has none.
    if (reader) archive_read_support_format_zip_seekable(reader.get());
    return reader;
}

QString archiveError(archive* a, const QString& what) {
    const char* text = archive_error_string(a);
    // Some failures leave no text in libarchive; the reason is then what alone.
    return text != nullptr ? what + QStringLiteral(": ") + QString::fromUtf8(text) : what;
}

// Tries the name as UTF-8 and then as bytes in the local encoding. When neither can be had the
// result is empty, which isContainedRelativePath refuses.
QString entryName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char* local = archive_entry_pathname(entry)) return QString::fromLocal8Bit(local);
    return {};
}

// A relative path of plain components that stays below its root once
// "." components are dropped.
bool isContainedRelativePath(const QString& path) {
    if (path.isEmpty() || path.startsWith('/') || path.contains(QChar(0)) || path.contains('\\'))
        return false;
    // Empty parts are dropped, so a folder entry such as "docs/" passes as "docs". Just a whole
    // ".." part is refused: "a..b" passes, while "a/../b" does not, although it would resolve
    // below the root.
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return false;
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString& part) { return part == QLatin1String(".."); });
}

// A symbolic link at linkPath (relative to the root) pointing at target
// stays inside the root when the target, resolved from the link's folder,
// never climbs above it.
bool linkStaysInside(const QString& linkPath, const QString& target) {
    if (target.isEmpty() || target.startsWith('/') || target.contains(QChar(0))) return false;
    QStringList resolved = linkPath.split('/', Qt::SkipEmptyParts);
    // A relative target counts from the folder that holds the link, so the link's own name goes
    // first. For a link "lib/x/current" this leaves lib, x; the target "../y" then gives lib, y
    // and passes, while "../../../y" finds nothing left to remove at its third ".." and fails.
    if (!resolved.isEmpty()) resolved.removeLast();
    for (const QString& part : target.split('/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (resolved.isEmpty()) return false;
            resolved.removeLast();
        } else {
            resolved.append(part);
        }
    }
    return true;
}

// First pass: every entry's name and kind, before anything is written.
QString checkEntries(const OpenReader& open) {
    ArchiveReader reader = newZipReader();
    if (!reader || open(reader.get()) != ARCHIVE_OK)
        return archiveError(reader.get(), QStringLiteral("Cannot open archive"));
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    // The entry belongs to the reader and is overwritten by the next header, so nothing taken from
    // it may be kept as a pointer.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = entryName(entry);
        if (!isContainedRelativePath(name)) return QStringLiteral("Entry outside the destination: ") + name;
        // A hard link names another entry by its path from the root, not from the link's folder,
        // so it gets the test for entry names rather than the one for symbolic links.
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            if (!isContainedRelativePath(QString::fromUtf8(hardlink)))
                return QStringLiteral("Link leaves the destination: ") + name;
        }
        switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
            case AE_IFDIR:
                break;
            case AE_IFLNK: {
                const char* target = archive_entry_symlink_utf8(entry);
                if (target == nullptr) target = archive_entry_symlink(entry);
                // A link whose target cannot be read is refused like one that leaves the root.
                if (target == nullptr || !linkStaysInside(name, QString::fromUtf8(target)))
                    return QStringLiteral("Link leaves the destination: ") + name;
                break;
            }
            // Devices, pipes and sockets end up here.
            default:
                return QStringLiteral("Unsupported entry: ") + name;
        }
    }
    // The loop stops at any status but ARCHIVE_OK, warnings included. Reaching the end of the
    // archive is the one good way out; anything else fails the pass.
    if (status != ARCHIVE_EOF) return archiveError(reader.get(), QStringLiteral("Cannot read archive"));
    return {};
}

// Moves one entry's data block by block. The block belongs to the reader and holds until the next
// read, so it is written before the loop goes round. Each block keeps its offset, which lets gaps
// in the data stay gaps in the file. A warning counts as a failure on either side.
QString copyData(archive* reader, archive* writer, const QString& name) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) return {};
        if (status != ARCHIVE_OK) return archiveError(reader, QStringLiteral("Cannot read ") + name);
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            return archiveError(writer, QStringLiteral("Cannot write ") + name);
    }
}

// Second pass: the checked entries, written below the destination.
QString extractEntries(const OpenReader& open, const QString& destination) {
    // A reader goes through its archive once, so this pass needs a new one, opened again from the
    // start.
    ArchiveReader reader = newZipReader();
    ArchiveWriter writer(archive_write_disk_new(), &archive_write_free);
    if (!reader || !writer || open(reader.get()) != ARCHIVE_OK)
        return archiveError(reader.get(), QStringLiteral("Cannot open archive"));
    // No owners, no special bits; never through a link already on disk, never "..".
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // The closing slash lets a name be appended directly: "/tmp/u" and "bin/app" make
    // "/tmp/u/bin/app".
    const QString root = QDir::cleanPath(QDir(destination).absolutePath()) + QLatin1Char('/');
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = entryName(entry);
        // From here the entry's path is absolute, so adding ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS
        // to the options above would make the writer refuse the entries.
        archive_entry_set_pathname_utf8(entry, (root + name).toUtf8().constData());
        // The target of a hard link moves below the root in the same way. A symbolic link's target
        // stays as stored, because it counts from the link's own folder.
        if (const char* hardlink = archive_entry_hardlink(entry))
            archive_entry_set_hardlink_utf8(entry, (root + QString::fromUtf8(hardlink)).toUtf8().constData());
        // Keeps the read, write and execute bits alone: 04755 becomes 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return archiveError(writer.get(), QStringLiteral("Cannot create ") + name);
        // Folders, links and empty files have nothing to copy.
        if (archive_entry_size(entry) > 0) {
            if (const QString error = copyData(reader.get(), writer.get(), name); !error.isEmpty())
                return error;
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return archiveError(writer.get(), QStringLiteral("Cannot finish ") + name);
    }
    if (status != ARCHIVE_EOF) return archiveError(reader.get(), QStringLiteral("Cannot read archive"));
    // Closed by hand for its status: libarchive leaves some work, such as the times and
    // permissions of folders, until the close, and freeing the writer would hide a failure there.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return archiveError(writer.get(), QStringLiteral("Cannot finish unpacking"));
    return {};
}

// Calls open once for each pass, so open must be repeatable and give the same archive both times.
QString unpack(const OpenReader& open, const QString& destination) {
    if (const QString refused = checkEntries(open); !refused.isEmpty()) return refused;
    if (!QDir().mkpath(destination)) return QStringLiteral("Cannot create folder ") + destination;
    return extractEntries(open, destination);
}

}  // namespace

QString unpackZipArchive(const QString& archivePath, const QString& destination) {
    // Holds the encoded path for both passes; the callback refers to it and does not outlive this
    // call.
    const QByteArray path = QFile::encodeName(archivePath);
    return unpack(
        [&](archive* a) { return archive_read_open_filename(a, path.constData(), kReadBlockBytes); },
        destination);
}

QString unpackZipArchive(const void* data, size_t size, const QString& destination) {
    // libarchive reads straight from data, so the bytes must stay in place and unchanged until
    // this returns.
    return unpack([&](archive* a) { return archive_read_open_memory(a, data, size); }, destination);
}

}  // namespace Tarn

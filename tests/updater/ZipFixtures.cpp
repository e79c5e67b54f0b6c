/*
 * Builds zip archives in memory: ordinary ones through libarchive, and ones no writer would
 * produce by changing or composing the bytes. makeZip is the base for two of the odd kinds, which
 * find its end record and from there walk or copy the central directory; they rely on its plain 2-
 * and 4-byte fields and on there being no archive comment. makeZip64Announcing leaves libarchive
 * out and joins its records from the small byte helpers, so that an announced size can differ from
 * the stored one.
 */
#include "ZipFixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

namespace updater_tests {

namespace {

// Starts at the last byte, so bytes 04 03 read with width 2 give 0x0304. The quint8 cast keeps a
// byte of 0x80 or more from being sign-extended. Width must be at most 4, and the range must lie
// inside bytes.
quint32 littleEndian(const QByteArray& bytes, qsizetype at, int width) {
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Replaces in place and keeps the length, so the offsets and name lengths recorded in the archive
// still hold.
void markedToNul(QByteArray& bytes, qsizetype from, qsizetype length, char marker) {
    for (qsizetype i = from; i < from + length; ++i)
        if (bytes[i] == marker) bytes[i] = '\0';
}

// value in width little-endian bytes.
QByteArray le(quint64 value, int width) {
    // Bits above the width are dropped without notice: le(0x0102, 2) gives 02 01, and le(0x0102,
    // 1) just 02.
    QByteArray bytes;
    for (int i = 0; i < width; ++i) bytes += char((value >> (8 * i)) & 0xFF);
    return bytes;
}

constexpr quint16 kZip64Version = 45;
constexpr quint32 kInZip64Extra = 0xFFFFFFFF;
// A zip record keeps a Unix file mode in the upper 16 bits of this field.
constexpr quint32 kRegularFileAttributes = quint32(S_IFREG | 0644) << 16;

// The CRC-32 a zip record carries for bytes.
quint32 zipChecksum(const QByteArray& bytes) {
    // Works bit by bit without a table. 0u - (crc & 1) is all ones when the low bit is set and 0
    // otherwise, so the constant is mixed in just for a set bit.
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// The zip64 extra field: unpacked size, then packed size.
QByteArray zip64Extra(const AnnouncedFile& file) {
    // The 16 counts the two 8-byte sizes that follow. The packed size is the true one, so a reader
    // can still find where the data ends; the unpacked size alone may be false.
    return le(0x0001, 2) + le(16, 2) + le(quint64(file.announcedBytes), 8) +
           le(quint64(file.content.size()), 8);
}

// What the local header and the directory record share from "version
// needed" on: stored, no flags, a fixed time, sizes in the extra field.
QByteArray commonHeader(const AnnouncedFile& file) {
    // The name length is counted in UTF-8 bytes, not characters. Callers must append the name and
    // then the extra field themselves, in the order the two lengths are written.
    const QByteArray name = file.name.toUtf8();
    const quint32 crc = zipChecksum(file.content);
    return le(kZip64Version, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) + le(crc, 4) +
           le(kInZip64Extra, 4) + le(kInZip64Extra, 4) + le(quint64(name.size()), 2) +
           le(quint64(zip64Extra(file).size()), 2);
}

// Reports the full size as taken, since a smaller number would tell libarchive that part of the
// block remains to be written.
la_ssize_t appendBytes(archive*, void* buffer, const void* data, size_t size) {
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return static_cast<la_ssize_t>(size);
}

}  // namespace

QByteArray makeZip(const std::vector<ZipEntry>& entries, ZipCompression compression) {
    QByteArray bytes;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_set_options(
        writer, compression == ZipCompression::Store ? "zip:compression=store" : "zip:compression=deflate");
    archive_write_open(writer, &bytes, nullptr, &appendBytes, nullptr);
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.toUtf8().constData());
        // A fixed time keeps the archive from depending on when the test runs.
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (e.kind == ZipEntry::Folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            // 0644 is the default of ZipEntry and would leave a folder that cannot be entered, so
            // it becomes 0755. A folder therefore cannot be given 0644 on purpose.
            archive_entry_set_perm(entry, e.permissions == 0644 ? 0755 : e.permissions);
            archive_write_header(writer, entry);
        } else if (e.kind == ZipEntry::Link) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink_utf8(entry, e.content.constData());
            archive_write_header(writer, entry);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, e.permissions);
            // The size has to be known before the header is written.
            archive_entry_set_size(entry, e.content.size());
            archive_write_header(writer, entry);
            archive_write_data(writer, e.content.constData(), static_cast<size_t>(e.content.size()));
        }
        archive_entry_free(entry);
    }
    // Closing writes the central directory and hands over what is still buffered, so bytes is
    // complete from here on.
    archive_write_close(writer);
    archive_write_free(writer);
    return bytes;
}

QByteArray makeZipWithNulInNames(const std::vector<ZipEntry>& entries, char marker, NameCopies copies) {
    QByteArray bytes = makeZip(entries);
    // The writer pads its output to whole blocks: the end record is the last one.
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\5\6", 4));
    // From here record walks the central directory, one entry each time round, for the count held
    // in the end record.
    qsizetype record = littleEndian(bytes, end + 16, 4);
    for (quint32 n = littleEndian(bytes, end + 10, 2); n > 0; --n) {
        const qsizetype nameBytes = littleEndian(bytes, record + 28, 2);
        const qsizetype local = littleEndian(bytes, record + 42, 4);
        if (copies != NameCopies::LocalOnly) markedToNul(bytes, record + 46, nameBytes, marker);
        // The local header has a name length of its own, so its copy is changed by that and not by
        // the directory's.
        if (copies != NameCopies::CentralOnly)
            markedToNul(bytes, local + 30, littleEndian(bytes, local + 26, 2), marker);
        // The step is the fixed 46 bytes plus name, extra field and comment. A 12-byte name such
        // as App/quorvane with neither of the others moves it by 58.
        record += 46 + nameBytes + littleEndian(bytes, record + 30, 2) + littleEndian(bytes, record + 32, 2);
    }
    return bytes;
}

QByteArray makeZipWithRepeatedRecord(const ZipEntry& entry, int copies, int declaredRecords) {
    const QByteArray zip = makeZip({entry});
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\5\6", 4));
    const qsizetype directory = littleEndian(zip, end + 16, 4);
    // With a single entry the size of the directory is the size of its one record.
    const qsizetype recordBytes = littleEndian(zip, end + 12, 4);
    const quint32 declared = quint32(declaredRecords < 0 ? copies : declaredRecords);
    // Keeps the local part, repeats the record and ends with a new end record; the old one and its
    // padding are dropped. The directory size stays true even where the count does not: 2 copies
    // declared as 10001 give the size of 2 records. The count has 2 bytes, so it must stay below
    // 65536.
    QByteArray bytes = zip.left(directory) + zip.mid(directory, recordBytes).repeated(copies);
    bytes += QByteArray("PK\5\6\0\0\0\0", 8) + le(declared, 2) + le(declared, 2) +
             le(quint32(recordBytes * copies), 4) + le(quint32(directory), 4) + le(0, 2);
    return bytes;
}

QByteArray makeZip64Announcing(const std::vector<AnnouncedFile>& files) {
    QByteArray bytes;
    QByteArray directory;
    for (const AnnouncedFile& file : files) {
        const QByteArray name = file.name.toUtf8();
        // Taken before the file is appended, so it is the offset of this file's local header, 0
        // for the first. The directory record needs it to point back.
        const quint32 local = quint32(bytes.size());
        bytes += QByteArray("PK\3\4", 4) + commonHeader(file) + name + zip64Extra(file) + file.content;
        directory += QByteArray("PK\1\2", 4) + le(0x0300 | kZip64Version, 2) + commonHeader(file) + le(0, 2) +
                     le(0, 2) + le(0, 2) + le(kRegularFileAttributes, 4) + le(local, 4) + name +
                     zip64Extra(file);
    }
    const quint64 count = files.size();
    const quint32 directoryStart = quint32(bytes.size());
    bytes += directory;
    bytes += QByteArray("PK\5\6", 4) + le(0, 2) + le(0, 2) + le(count, 2) + le(count, 2) +
             le(quint64(directory.size()), 4) + le(directoryStart, 4) + le(0, 2);
    return bytes;
}

}  // namespace updater_tests

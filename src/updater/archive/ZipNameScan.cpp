#include "updater/archive/ZipNameScan.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <optional>
#include <unordered_set>

#include "updater/ArchiveUnpack.h"

namespace Tarn {
namespace {

// Record sizes and signatures of the zip format.
constexpr qint64 kEndRecordBytes = 22;
constexpr qint64 kEndSearchBytes = 16 * 1024;  // the tail the reader searches for the end record
constexpr qint64 kZip64LocatorBytes = 20;
constexpr qint64 kZip64EndBytes = 56;
constexpr qint64 kCentralRecordBytes = 46;
constexpr qint64 kLocalHeaderBytes = 30;
constexpr quint32 kOffsetInZip64Extra = 0xFFFFFFFF;
constexpr quint16 kZip64ExtraId = 0x0001;

// The archive's bytes, from a file or from memory.
class ZipBytes {
public:
    ZipBytes(const QString& path, const void* data, size_t size)
        : data_(static_cast<const char*>(data)), size_(qint64(size)) {
        if (path.isEmpty()) return;
        file_.setFileName(path);
        size_ = file_.open(QIODevice::ReadOnly) ? file_.size() : -1;
    }

    qint64 size() const { return size_; }

    // count bytes at offset; nothing when the archive ends before them.
    std::optional<QByteArray> at(qint64 offset, qint64 count) {
        if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) return std::nullopt;
        if (!file_.isOpen()) return QByteArray(data_ + offset, count);
        if (!file_.seek(offset)) return std::nullopt;
        QByteArray bytes = file_.read(count);
        if (bytes.size() != count) return std::nullopt;
        return bytes;
    }

private:
    QFile file_;
    const char* data_ = nullptr;
    qint64 size_ = -1;
};

quint64 little(const QByteArray& bytes, qint64 at, int width) {
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | quint8(bytes[at + i]);
    return value;
}
quint16 le16(const QByteArray& bytes, qint64 at) { return quint16(little(bytes, at, 2)); }
quint32 le32(const QByteArray& bytes, qint64 at) { return quint32(little(bytes, at, 4)); }
qint64 le64(const QByteArray& bytes, qint64 at) { return qint64(little(bytes, at, 8)); }

bool startsWith(const QByteArray& bytes, const char (&signature)[5]) {
    return bytes.size() >= 4 && std::equal(signature, signature + 4, bytes.constData());
}

// Where the central directory starts, and what to add to the local header
// offsets it gives (an archive with bytes in front of it).
struct Directory {
    qint64 start = -1;
    qint64 correction = 0;
    qint64 records = 0;  // as the end record (or its zip64 form) counts them
};

// The end record as the reader checks it: one volume, the directory whole
// and in front of the record.
void readEndRecord(const QByteArray& end, qint64 endOffset, Directory& directory) {
    const qint64 size = le32(end, 12);
    const qint64 offset = le32(end, 16);
    if (le16(end, 4) != 0 || le16(end, 6) != 0 || le16(end, 8) != le16(end, 10)) return;
    if (offset + size > endOffset) return;
    directory.start = endOffset - size;
    directory.correction = directory.start - offset;
    directory.records = le16(end, 10);
}

// A zip64 locator in front of the end record overrides it when it checks out.
void readZip64End(ZipBytes& zip, qint64 locatorOffset, Directory& directory) {
    const auto locator = zip.at(locatorOffset, kZip64LocatorBytes);
    if (!locator || !startsWith(*locator, "PK\6\7") || le32(*locator, 4) != 0 || le32(*locator, 16) != 1)
        return;
    const auto end = zip.at(le64(*locator, 8), kZip64EndBytes);
    if (!end || le32(*end, 16) != 0 || le32(*end, 20) != 0 || le64(*end, 24) != le64(*end, 32)) return;
    // The record's own size, less its first 12 bytes.
    const qint64 declared = le64(*end, 4);
    if (declared < kZip64EndBytes - 12 || declared > kEndSearchBytes - 12) return;
    if (!zip.at(le64(*locator, 8), declared + 12)) return;
    directory.start = le64(*end, 48);
    directory.correction = 0;
    directory.records = le64(*end, 32);
}

// The last end record in the archive's tail, the one the reader takes.
Directory findDirectory(ZipBytes& zip) {
    Directory directory;
    const qint64 tailBytes = std::min(kEndSearchBytes, zip.size());
    const qint64 tailStart = zip.size() - tailBytes;
    const auto tail = zip.at(tailStart, tailBytes);
    if (!tail) return directory;
    for (qint64 i = tailBytes - kEndRecordBytes; i > 0; --i) {
        if (!startsWith(tail->mid(i, 4), "PK\5\6")) continue;
        readEndRecord(tail->mid(i, kEndRecordBytes), tailStart + i, directory);
        if (i >= kZip64LocatorBytes) readZip64End(zip, tailStart + i - kZip64LocatorBytes, directory);
        break;
    }
    return directory;
}

// The local header offset a zip64 extra field gives in place of the
// record's, which holds all ones then.
std::optional<qint64> zip64LocalOffset(const QByteArray& record, const QByteArray& extra) {
    for (qint64 at = 0; at + 4 <= extra.size();) {
        const quint16 id = le16(extra, at);
        const qint64 length = le16(extra, at + 2);
        if (at + 4 + length > extra.size()) return std::nullopt;
        if (id == kZip64ExtraId) {
            qint64 field = at + 4;
            if (le32(record, 24) == 0xFFFFFFFF) field += 8;  // the unpacked size comes first
            if (le32(record, 20) == 0xFFFFFFFF) field += 8;  // then the packed size
            if (field + 8 > at + 4 + length) return std::nullopt;
            return le64(extra, field);
        }
        at += 4 + length;
    }
    return std::nullopt;
}

QString nameRefusal(const QByteArray& name) {
    return name.contains('\0') ? QStringLiteral("Entry name holds a NUL byte: ") +
                                     QString::fromUtf8(name.left(name.indexOf('\0')))
                               : QString();
}

// The name of the local header at offset, where the reader takes it from.
std::optional<QByteArray> localName(ZipBytes& zip, qint64 offset) {
    const auto header = zip.at(offset, kLocalHeaderBytes);
    if (!header || !startsWith(*header, "PK\3\4")) return std::nullopt;
    return zip.at(offset + kLocalHeaderBytes, le16(*header, 26));
}

}  // namespace

RawZipNames scanZipNames(const UnpackRequest& request) {
    RawZipNames result;
    ZipBytes zip(request.archivePath, request.data, request.size);
    const Directory directory = findDirectory(zip);
    const QString unreadable = QStringLiteral("Cannot read the archive's directory");
    if (directory.start < 0) return {unreadable, 0};
    // Every record costs the reader work and memory, even one that points
    // at a local header another record points at too: records, not the
    // entries they give, are held to the limit, first as the end record
    // counts them and then as they are met.
    const QString tooMany =
        QStringLiteral("The archive holds more than %1 entries").arg(request.limits.mostEntries);
    if (directory.records < 0 || directory.records > request.limits.mostEntries) return {tooMany, 0};
    std::unordered_set<qint64> localHeaders;
    qint64 records = 0;
    for (qint64 at = directory.start;; ++records) {
        if (request.cancelled != nullptr && request.cancelled->load())
            return {QStringLiteral("Cancelled"), 0};
        if (records > request.limits.mostEntries) return {tooMany, 0};
        const auto signature = zip.at(at, 4);
        if (signature && (startsWith(*signature, "PK\5\6") || startsWith(*signature, "PK\6\6"))) break;
        const auto record = zip.at(at, kCentralRecordBytes);
        if (!record || !startsWith(*record, "PK\1\2")) return {unreadable, 0};
        const qint64 nameBytes = le16(*record, 28);
        const qint64 extraBytes = le16(*record, 30);
        const auto name = zip.at(at + kCentralRecordBytes, nameBytes);
        const auto extra = zip.at(at + kCentralRecordBytes + nameBytes, extraBytes);
        if (!name || !extra) return {unreadable, 0};
        if (QString refused = nameRefusal(*name); !refused.isEmpty()) return {refused, 0};
        std::optional<qint64> local = qint64(le32(*record, 42)) + directory.correction;
        if (*local == kOffsetInZip64Extra) local = zip64LocalOffset(*record, *extra);
        const auto stored = local ? localName(zip, *local) : std::nullopt;
        if (!stored) return {unreadable, 0};
        if (QString refused = nameRefusal(*stored); !refused.isEmpty()) return {refused, 0};
        localHeaders.insert(*local);
        at += kCentralRecordBytes + nameBytes + extraBytes + le16(*record, 32);
    }
    result.entries = qint64(localHeaders.size());
    return result;
}

}  // namespace Tarn

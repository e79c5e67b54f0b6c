/*
 * Unpacks a zip archive in two passes over the same file or bytes. The first, checkEntries, reads
 * every header, writes nothing, and fills a Plan or gives the reason for refusing. The second,
 * extractEntries, opens the archive again, pairs its entries with the Plan by position and writes
 * them, while WriteBudget counts the real bytes against the limits that the announced sizes
 * already met. Rollback records the destination before the second pass and is used when that pass
 * fails. Reasons travel as returned strings, with the empty string for success.
 */
#include "updater/ArchiveUnpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QtNumeric>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "updater/archive/LinkTree.h"
#include "updater/archive/ZipNameScan.h"

namespace Tarn {
namespace {

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

constexpr size_t kReadBlockBytes = 64 * 1024;
// How much of an overlong name a reason shows.
constexpr qsizetype kShownNameChars = 64;

// The flag is optional; without one the request simply runs to its end. Loops poll it per entry,
// and copyData per block, so a cancel also takes hold inside one large file.
bool cancelled(const UnpackRequest& request) {
    return request.cancelled != nullptr && request.cancelled->load();
}

// libarchive may have no text for a failure, in which case what stands alone.
QString archiveError(archive* a, const QString& what) {
    const char* text = a != nullptr ? archive_error_string(a) : nullptr;
    return text != nullptr ? what + QStringLiteral(": ") + QString::fromUtf8(text) : what;
}

// A zip reader opened on the request's file or bytes; null with a reason.
ArchiveReader openReader(const UnpackRequest& request, QString& reason) {
    ArchiveReader reader(archive_read_new(), &archive_read_free);
    if (!reader) {
        reason = QStringLiteral("Cannot open archive");
        return reader;
    }
    // The central directory is what counts: an archive cut short has none.
    archive_read_support_format_zip_seekable(reader.get());
    // An empty archivePath selects the bytes in memory. libarchive reads those in place, so
    // request.data must stay valid as long as the reader lives.
    const int opened =
        request.archivePath.isEmpty()
            ? archive_read_open_memory(reader.get(), request.data, request.size)
            : archive_read_open_filename(reader.get(), QFile::encodeName(request.archivePath).constData(),
                                         kReadBlockBytes);
    if (opened != ARCHIVE_OK) {
        // The error text belongs to the reader, so it is copied into reason before reset frees it.
        reason = archiveError(reader.get(), QStringLiteral("Cannot open archive"));
        reader.reset();
    }
    return reader;
}

// The UTF-8 form is null when the name cannot be converted; the raw bytes are then read in the
// local encoding. A name with neither form comes back empty, which containedParts refuses.
QString entryName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char* local = archive_entry_pathname(entry)) return QString::fromLocal8Bit(local);
    return {};
}

// Same fallback as entryName. An empty target is later refused by checkLinks.
QString linkTarget(archive_entry* entry) {
    if (const char* utf8 = archive_entry_symlink_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char* local = archive_entry_symlink(entry)) return QString::fromLocal8Bit(local);
    return {};
}

// The components of a relative path that stays below its root, "."
// dropped; nothing for any other path.
std::optional<QStringList> containedParts(const QString& path) {
    if (path.isEmpty() || path.startsWith('/') || path.contains(QChar(0)) || path.contains('\\')) return {};
    // "a/./b//c" gives a, b, c. "a/../b" is refused although it would end up inside, and so is "."
    // since no component is left.
    QStringList parts = path.split('/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty() || parts.contains(QStringLiteral(".."))) return {};
    return parts;
}

// What the first pass keeps of an entry. The second pass builds the path on disk from parts, not
// from the name it reads again.
struct CheckedEntry {
    QStringList parts;
    bool isLink = false;
    bool isFolder = false;
    QString target;
    // Folders that writing this entry makes: its own when it is one, and
    // those on its way that no earlier entry made.
    qint64 newFolders = 0;
};

// The archive as the first pass found it, before anything is written.
struct Plan {
    // In archive order, because extractEntries finds the entry that belongs to a header by its
    // index.
    std::vector<CheckedEntry> entries;
    qint64 announcedBytes = 0;  // the files' announced sizes and the folders' cost on disk
    qint64 folders = 0;
};

// The folders the entries make, as a tree of path components, so that a
// folder shared by many entries is counted once and the cost of an entry
// is one lookup per component, however long the names.
class FolderTree {
public:
    // The one node at the start is the destination itself, which add never counts as new.
    FolderTree() : nodes_(1) {}

    // Adds the first count components of parts as folders and returns how
    // many of them are new.
    qint64 add(const QStringList& parts, qsizetype count) {
        // With an empty tree, "a/b/x.txt" (count 2) adds a and b and returns 2; "a/c/y.txt" after
        // it finds a, adds c and returns 1.
        qint64 added = 0;
        size_t node = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const auto found = nodes_[node].find(parts.at(i));
            if (found != nodes_[node].end()) {
                node = found.value();
                continue;
            }
            // Nodes refer to each other by index, since emplace_back may move the whole vector.
            // The new index is the size before the node is appended.
            const size_t next = nodes_.size();
            nodes_[node].insert(parts.at(i), next);
            nodes_.emplace_back();
            node = next;
            ++added;
        }
        return added;
    }

private:
    std::vector<QHash<QString, size_t>> nodes_;  // each folder's folders by name; [0] is the destination
};

// Sizes come from the archive, up to the largest qint64 in a zip64 field:
// a total that would wrap stays at the largest, which no limit allows.
qint64 cappedSum(qint64 total, qint64 more) {
    // An overflow is taken to be upward, so more must not be negative; checkEntries raises a
    // negative announced size to 0 before it calls this.
    qint64 sum = 0;
    return qAddOverflow(total, more, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

QString shownName(const QString& name) {
    return name.size() <= kShownNameChars ? name : name.left(kShownNameChars) + QStringLiteral("...");
}

// Returns "" for an entry that may be unpacked and fills checked; after a refusal checked may be
// half filled and the caller drops it. The length test comes first, so the reasons further down
// can quote the name in full.
QString refusedEntry(archive_entry* entry, const QString& name, const platform::ArchiveLimits& limits,
                     CheckedEntry& checked) {
    if (name.toUtf8().size() > limits.longestNameBytes)
        return QStringLiteral("Entry name longer than %1 bytes: ").arg(limits.longestNameBytes) +
               shownName(name);
    const std::optional<QStringList> parts = containedParts(name);
    if (!parts) return QStringLiteral("Entry outside the destination: ") + name;
    // The entry's own name counts too: "a/b/c.txt" has 3 parts.
    if (parts->size() > limits.deepestName)
        return QStringLiteral("Entry more than %1 folders deep: ").arg(limits.deepestName) + shownName(name);
    checked.parts = *parts;
    // libarchive keeps a hard link's target apart from the file type, so the switch below would
    // not notice it.
    if (archive_entry_hardlink(entry) != nullptr) return QStringLiteral("Unsupported entry: ") + name;
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return {};
        case AE_IFDIR:
            checked.isFolder = true;
            return {};
        case AE_IFLNK:
            checked.isLink = true;
            checked.target = linkTarget(entry);
            return {};
        // Devices, pipes and sockets end up here.
        default:
            return QStringLiteral("Unsupported entry: ") + name;
    }
}

// No entry below a link, no link out of the destination or through another.
QString checkLinks(const UnpackRequest& request, const Plan& plan) {
    LinkTree links;
    // All links are gathered before any path is tested, so an entry is also caught when the link
    // above it comes later in the archive.
    for (const CheckedEntry& checked : plan.entries)
        if (checked.isLink) links.addLink(checked.parts);
    for (const CheckedEntry& checked : plan.entries) {
        if (cancelled(request)) return QStringLiteral("Cancelled");
        // With a link "a", an entry "a/b" would be written wherever a points.
        if (links.belowALink(checked.parts))
            return QStringLiteral("Entry below a link: ") + checked.parts.join('/');
        if (!checked.isLink) continue;
        const QString& target = checked.target;
        const QString leaves = QStringLiteral("Link leaves the destination: ") + checked.parts.join('/');
        if (target.isEmpty() || target.startsWith('/') || target.contains(QChar(0))) return leaves;
        switch (links.followTarget(checked.parts, target)) {
            case LinkTree::TargetWay::Inside:
                break;
            case LinkTree::TargetWay::LeavesTheRoot:
                return leaves;
            case LinkTree::TargetWay::MeetsALink:
                return QStringLiteral("Link points at another link: ") + checked.parts.join('/');
        }
    }
    return {};
}

// First pass: every entry's name, kind and announced size.
QString checkEntries(const UnpackRequest& request, Plan& plan) {
    // The stored names are scanned first, because libarchive hands names out as C strings, which
    // end at the first NUL byte.
    const RawZipNames raw = scanZipNames(request);
    if (!raw.refusal.isEmpty()) return raw.refusal;
    QString reason;
    ArchiveReader reader = openReader(request, reason);
    if (!reader) return reason;
    FolderTree folders;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (cancelled(request)) return QStringLiteral("Cancelled");
        // Tested before the entry is added, so exactly mostEntries entries pass and the next one
        // is refused.
        if (qint64(plan.entries.size()) >= request.limits.mostEntries)
            return QStringLiteral("The archive holds more than %1 entries").arg(request.limits.mostEntries);
        const QString name = entryName(entry);
        CheckedEntry checked;
        if (const QString refused = refusedEntry(entry, name, request.limits, checked); !refused.isEmpty())
            return refused;
        // The last component is a folder only for a folder entry. The file "a/b.txt" asks for a,
        // the folder "a/b" for both a and b.
        checked.newFolders = folders.add(checked.parts, checked.parts.size() - (checked.isFolder ? 0 : 1));
        plan.folders += checked.newFolders;
        if (plan.folders > request.limits.mostFolders)
            return QStringLiteral("The archive makes more than %1 folders").arg(request.limits.mostFolders);
        plan.announcedBytes = cappedSum(plan.announcedBytes, checked.newFolders * request.limits.folderBytes);
        // An entry without an announced size adds nothing to the plan; its bytes are first counted
        // by WriteBudget.
        if (archive_entry_size_is_set(entry))
            plan.announcedBytes =
                cappedSum(plan.announcedBytes, std::max<qint64>(0, archive_entry_size(entry)));
        if (plan.announcedBytes > request.limits.largestTotalBytes)
            return QStringLiteral("The archive unpacks to more than %1 bytes")
                .arg(request.limits.largestTotalBytes);
        plan.entries.push_back(std::move(checked));
    }
    // The loop ends on any status but ARCHIVE_OK, so a mere warning from libarchive refuses the
    // archive as well.
    if (status != ARCHIVE_EOF) return archiveError(reader.get(), QStringLiteral("Cannot read archive"));
    // The names looked at in the raw bytes must be the entries read here.
    if (raw.entries != qint64(plan.entries.size()))
        return QStringLiteral("The archive's directory is inconsistent");
    // Comes last because it needs the complete list of entries.
    return checkLinks(request, plan);
}

// The running figures of the second pass, held against the limits.
class WriteBudget {
public:
    WriteBudget(const UnpackRequest& request, qint64 announcedTotal)
        : request_(request), announcedTotal_(announcedTotal) {}

    // Call it for each entry before any add. It resets the figures of the entry, while written_
    // runs on over the whole archive; -1 marks a size that was not announced.
    void startEntry(archive_entry* entry, qint64 compressedStart) {
        entryWritten_ = 0;
        entryAnnounced_ = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        compressedStart_ = compressedStart;
    }

    // "" while the folders an entry makes keep the total.
    QString addFolders(qint64 folders) {
        // Folders cost the same here as in Plan::announcedBytes, so the progress figures compare
        // like with like.
        written_ += folders * request_.limits.folderBytes;
        if (written_ > request_.limits.largestTotalBytes)
            return QStringLiteral("The archive unpacks to more than %1 bytes")
                .arg(request_.limits.largestTotalBytes);
        return {};
    }

    // "" while the bytes just written keep every limit.
    QString add(qint64 bytes, qint64 compressedNow, const QString& name) {
        entryWritten_ += bytes;
        written_ += bytes;
        const platform::ArchiveLimits& limits = request_.limits;
        if (entryAnnounced_ >= 0 && entryWritten_ > entryAnnounced_)
            return QStringLiteral("Entry larger than announced: ") + name;
        if (written_ > limits.largestTotalBytes)
            return QStringLiteral("The archive unpacks to more than %1 bytes").arg(limits.largestTotalBytes);
        // At least 1, since the reader may not have moved on from compressedStart_ yet and the
        // next line divides by this.
        const qint64 compressed = std::max<qint64>(1, compressedNow - compressedStart_);
        // Small entries up to ratioFreeBytes are exempt. The division drops the remainder: with a
        // largestRatio of 100, 100999 bytes from 1000 give 100 and pass, 101000 give 101 and are
        // refused.
        if (entryWritten_ > limits.ratioFreeBytes && entryWritten_ / compressed > limits.largestRatio)
            return QStringLiteral("Entry compressed more than %1 to 1: ").arg(limits.largestRatio) + name;
        if (request_.progress) request_.progress(written_, announcedTotal_);
        return {};
    }

private:
    // Held by reference, so the request must outlive the budget.
    const UnpackRequest& request_;
    qint64 announcedTotal_ = 0;
    qint64 written_ = 0;
    qint64 entryWritten_ = 0;
    qint64 entryAnnounced_ = -1;
    qint64 compressedStart_ = 0;
};

// How far the reader has consumed the archive itself.
qint64 compressedPosition(archive* reader) { return archive_filter_bytes(reader, -1); }

QString copyData(archive* reader, archive* writer, const QString& name, const UnpackRequest& request,
                 WriteBudget& budget) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        if (cancelled(request)) return QStringLiteral("Cancelled");
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        // This is the end of the entry's data, not of the archive.
        if (status == ARCHIVE_EOF) return {};
        if (status != ARCHIVE_OK) return archiveError(reader, QStringLiteral("Cannot read ") + name);
        // Counted before the block goes to disk, so the block that breaks a limit is not written.
        if (const QString over = budget.add(qint64(size), compressedPosition(reader), name); !over.isEmpty())
            return over;
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            return archiveError(writer, QStringLiteral("Cannot write ") + name);
    }
}

// Second pass: the checked entries, written below the destination.
QString extractEntries(const UnpackRequest& request, const Plan& plan) {
    QString reason;
    ArchiveReader reader = openReader(request, reason);
    if (!reader) return reason;
    ArchiveWriter writer(archive_write_disk_new(), &archive_write_free);
    if (!writer) return QStringLiteral("Cannot write the archive's files");
    // No owners, no special bits; never through a link already on disk, never "..".
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // The destination is made absolute and cleaned of "..", because the writer's NODOTDOT option
    // looks at the whole path, root included.
    const QString root = QDir::cleanPath(QDir(request.destination).absolutePath()) + QLatin1Char('/');
    WriteBudget budget(request, plan.announcedBytes);
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    size_t index = 0;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (cancelled(request)) return QStringLiteral("Cancelled");
        // The first pass read the same entries in the same order.
        if (index >= plan.entries.size()) return QStringLiteral("The archive changed while it was unpacked");
        const CheckedEntry& checked = plan.entries[index++];
        const QString name = checked.parts.join('/');
        archive_entry_set_pathname_utf8(entry, (root + name).toUtf8().constData());
        // Keeps only the read, write and execute bits: 04755 becomes 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        // Taken after the header was read and before the data, so the ratio measures the entry's
        // data alone.
        budget.startEntry(entry, compressedPosition(reader.get()));
        // Charged before archive_write_header, the call that creates the missing folders.
        if (const QString over = budget.addFolders(checked.newFolders); !over.isEmpty()) return over;
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return archiveError(writer.get(), QStringLiteral("Cannot create ") + name);
        // Folders and links are complete with their header; only regular files have data to copy.
        if (archive_entry_filetype(entry) == AE_IFREG) {
            if (const QString error = copyData(reader.get(), writer.get(), name, request, budget);
                !error.isEmpty())
                return error;
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return archiveError(writer.get(), QStringLiteral("Cannot finish ") + name);
    }
    if (status != ARCHIVE_EOF) return archiveError(reader.get(), QStringLiteral("Cannot read archive"));
    // libarchive puts off folder times and some folder permissions until the close, so an error
    // here is still a failed unpacking.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return archiveError(writer.get(), QStringLiteral("Cannot finish unpacking"));
    return {};
}

// Hidden and System bring in dot files and broken links, which undo would otherwise overlook.
const QDir::Filters kEverything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

void removeItem(const QString& path) {
    const QFileInfo item(path);
    // isDir follows links. A link to a folder has to be removed as a link, or the contents of the
    // folder it points at would be deleted.
    if (item.isDir() && !item.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

// Takes back what an unpacking that failed wrote.
class Rollback {
public:
    // Must be built before the destination is created, or existed_ would be true for a folder the
    // unpacking made itself.
    explicit Rollback(const QString& destination)
        : destination_(destination), existed_(QFileInfo(destination).isDir()) {
        if (existed_) before_ = QDir(destination).entryList(kEverything);
    }

    void undo() const {
        if (!existed_) {
            removeItem(destination_);
            return;
        }
        // Works on top-level names. If the destination held a and now holds a and b, b is removed
        // and a is not touched.
        for (const QString& name : QDir(destination_).entryList(kEverything)) {
            if (!before_.contains(name)) removeItem(QDir(destination_).filePath(name));
        }
    }

private:
    QString destination_;
    bool existed_ = false;
    QStringList before_;
};

}  // namespace

// A refused archive leaves the disk as it was, since the destination is created only after
// checkEntries has passed. A cancel during the second pass is an error like any other and is
// rolled back.
QString unpackZipArchive(const UnpackRequest& request) {
    if (request.archivePath.isEmpty() && request.data == nullptr) return QStringLiteral("No archive");
    Plan plan;
    if (const QString refused = checkEntries(request, plan); !refused.isEmpty()) return refused;
    const Rollback rollback(request.destination);
    if (!QDir().mkpath(request.destination))
        return QStringLiteral("Cannot create folder ") + request.destination;
    const QString error = extractEntries(request, plan);
    // extractEntries has freed its reader and writer by now, so no file is still open when undo
    // removes it.
    if (!error.isEmpty()) rollback.undo();
    return error;
}

QString unpackZipArchive(const QString& archivePath, const QString& destination) {
    UnpackRequest request;
    request.archivePath = archivePath;
    request.destination = destination;
    // The limits depend on the archive's size on disk; for a file that does not exist that size is
    // 0.
    request.limits = platform::ArchiveLimits::forArchiveOf(QFileInfo(archivePath).size());
    return unpackZipArchive(request);
}

// The caller keeps ownership of data, which both passes read, and must leave it unchanged until
// this returns.
QString unpackZipArchive(const void* data, size_t size, const QString& destination) {
    UnpackRequest request;
    request.data = data;
    request.size = size;
    request.destination = destination;
    request.limits = platform::ArchiveLimits::forArchiveOf(qint64(size));
    return unpackZipArchive(request);
}

}  // namespace Tarn

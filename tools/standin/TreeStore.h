#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "JsonTree.h"
#include "SqliteReaders.h"
#include "WriteTurns.h"

namespace standin {

class SqliteDb;

// A write that would take a member's stored data, their share of /sessions,
// all that is below /sessions, or the whole tree, past its quota.
struct QuotaExceeded : std::runtime_error {
    QuotaExceeded() : std::runtime_error("quota exceeded") {}
};

// The realtime database's tree in SQLite, one row per node, keyed by its
// path ("/sessions/2026-12-14"). Objects are rows without a value, every
// other value is a leaf row holding its JSON text. A large object written
// whole is packed: one row holds its JSON text and counts the bytes and
// rows its nodes would, so replacing it costs one row, not thousands. A
// read finds what it would find in the rows; a write or removal inside it
// first unpacks it into rows of its own. A node's place among its
// siblings is the order it was first created in, so members keep their
// order and a replaced node keeps its place. A write touches only the rows
// of the node it writes, its subtree and its ancestors, in one transaction,
// so it costs in proportion to what it writes and is on disk before it is
// answered.
//
// Every member reads /sessions whole, so what is below it has a total
// bound, and each member may hold only a share of that total: one member
// filling it would leave everyone else unable to book.
class TreeStore {
public:
    // memberQuota: the bytes one member may store (their own record and
    // their records in the slots); sessionsQuota: the bytes everything
    // below /sessions may hold together, whoever wrote it, of which one
    // member's records may take sessionsQuota / kSessionsSharers; treeQuota:
    // the bytes the whole tree may hold, so that ever more members cannot
    // grow it without end.
    // Reads go to readers, writes to db.
    TreeStore(SqliteDb& db, SqliteReaders& readers, std::int64_t memberQuota,
              std::int64_t sessionsQuota = std::numeric_limits<std::int64_t>::max(),
              std::int64_t treeQuota = std::numeric_limits<std::int64_t>::max());

    // The node at path, or null when it does not exist. Read from one
    // state of the data on a connection of its own, so writes go on
    // meanwhile. A read of more than kSmallReadRows rows or kSmallReadBytes
    // bytes is a large read (see SqliteReaders).
    Json get(const TreePath& path);
    // Replaces the node at path with an already normalized, non-null value.
    // Throws QuotaExceeded (and changes nothing) when the value would take
    // its owner past the quota. What the write would store is counted first,
    // full paths included, so a refused write writes nothing at all. When
    // the room is held by records of slots long past, those give way: the
    // writer's own first, then the oldest dates, whoever booked them, as
    // many as the write needs. Nothing gives way to a write that removing
    // them all would not make fit.
    void put(const TreePath& path, const Json& value);
    // Removes the node and every ancestor left empty by that.
    void remove(const TreePath& path);
    // The first slot date that is not past yet: today (UTC) less kKeptPastDays.
    static std::string firstKeptDate();

    // Bytes stored for a member.
    std::int64_t usage(const std::string& member);

    // The turns its writes take the write lock in, to watch them by.
    const WriteTurns& writeTurns() const { return turns_; }

    // Large reads that run at once; more wait for one of them to end.
    static constexpr size_t kConcurrentReads = 4;
    // Read connections kept for small reads beside those.
    static constexpr size_t kKeptForSmallReads = 2;
    static constexpr std::int64_t kSmallReadRows = 2000;
    static constexpr std::int64_t kSmallReadBytes = 512 * 1024;

    // A write of more rows than this, inserted and replaced together, is a
    // large one (see WriteTurns).
    static constexpr size_t kSmallWriteRows = 256;
    // An object written whole is packed into one row when it has more nodes
    // than this and its owner is the same all through it.
    static constexpr size_t kPackedNodes = kSmallWriteRows;

    // How many members' worth of records /sessions holds at the least.
    static constexpr std::int64_t kSessionsSharers = 32;

    // A slot dated more than this many days before today (UTC) is past
    // wherever its members live, and its records may give way to new ones.
    static constexpr int kKeptPastDays = 7;

    // Byte changes per usage row, as a write gathers them.
    using Deltas = std::map<std::string, std::int64_t>;

private:
    struct NodeRows;
    static std::optional<NodeRows> readNode(SqliteDb& db, const TreePath& path, bool onlySmall);
    static std::optional<NodeRows> readInsidePacked(SqliteDb& db, const TreePath& path, bool onlySmall);
    static std::optional<size_t> packedAncestor(SqliteDb& db, const TreePath& path);
    static bool isSmall(SqliteDb& db, const std::string& encoded);
    static std::int64_t packedRowsAt(SqliteDb& db, const TreePath& path);
    WriteTurns::Size sizeOfWrite(const TreePath& path, size_t inserted);
    void unpackAncestorOf(const TreePath& path);
    Deltas insertedBytes(const TreePath& path, const Json& value) const;
    Deltas plannedChange(const TreePath& path, const Deltas& inserted, Deltas& replaced);
    void refuseWhatCanNeverFit(const Deltas& inserted) const;
    Deltas shortfalls(const Deltas& planned);
    std::int64_t removableFor(const std::string& overKey, const std::string& writer);
    bool makeRoom(const Deltas& shortfall, const std::string& writer);
    void dropOwnPastRecords(const std::string& writer, Deltas& deltas);
    void dropOldestPastDates(std::int64_t bytes, Deltas& deltas);
    std::int64_t storedBytes(const std::string& usageKey);
    void migrateWholeTreeTable();
    void addPackedColumn();
    void countSessionsOnce();
    void countSessionShares();
    void countWholeTree();
    // CountOnly gathers the byte changes a write would make without making
    // them, so a write's cost is known before any of it is written;
    // WriteUncounted makes them when they were gathered so already.
    enum class Apply { Write, CountOnly, WriteUncounted };
    void makeAncestorObjects(const TreePath& path, Deltas& deltas, Apply apply = Apply::Write);
    void removeSubtree(const std::string& path, Deltas& deltas, Apply apply = Apply::Write);
    struct NewRow;
    static std::vector<NewRow> rowsOf(const std::string& path, const Json& value);
    static std::vector<NewRow> packedOrRowsOf(const TreePath& path, const Json& value, std::int64_t bytes);
    void insertRows(std::vector<NewRow> rows, std::int64_t firstSeq, Deltas& deltas);
    void pruneEmptyAncestors(const TreePath& path, Deltas& deltas);
    void applyUsage(const Deltas& deltas, bool enforceQuota);
    std::int64_t quotaOf(const std::string& usageKey) const;
    static Json assemble(NodeRows rows, const std::string& path);
    static Json memberAt(Json node, const TreePath& inside);

    SqliteDb& db_;
    std::int64_t memberQuota_;
    std::int64_t sessionsQuota_;
    std::int64_t sessionsShare_;
    std::int64_t treeQuota_;
    std::int64_t nextSeq_ = 1;
    SqliteReaders& readers_;
    WriteTurns turns_;
};

}  // namespace standin

#include "TreeStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AccessRules.h"
#include "JsonParse.h"
#include "SqliteDb.h"

namespace standin {

namespace {

// What a row costs its owner besides its path and value, so that many tiny
// members are not free.
constexpr std::int64_t kRowOverheadBytes = 64;

std::string encodePath(const TreePath& path, size_t length) {
    std::string encoded;
    for (size_t i = 0; i < length; ++i) encoded += "/" + path[i];
    return encoded;
}

std::string encodePath(const TreePath& path) { return encodePath(path, path.size()); }

TreePath decodePath(const std::string& encoded) {
    TreePath path;
    size_t start = 1;
    while (start <= encoded.size()) {
        size_t slash = encoded.find('/', start);
        if (slash == std::string::npos) slash = encoded.size();
        path.push_back(encoded.substr(start, slash - start));
        start = slash + 1;
    }
    return path;
}

// Rows strictly below path: "/" sorts just before "0", and keys hold no "/".
const char* const kBelow = "path > ?1 || '/' AND path < ?1 || '0'";

std::int64_t rowBytes(const std::string& path, const std::string& value) {
    return static_cast<std::int64_t>(path.size() + value.size()) + kRowOverheadBytes;
}

// The usage row that counts everything below /sessions; no member id
// holds a "/", so it is nobody's own.
const char* const kSessionsArea = "/sessions";

bool belowSessions(const std::string& encodedPath) { return encodedPath.rfind("/sessions/", 0) == 0; }

// The usage row that counts the whole tree, every owner's rows and the
// rows of nobody's own alike.
const char* const kWholeTree = "/";

// The usage row of a member's share of /sessions; below the area's own
// name, so it too is nobody's own.
std::string sessionsShareOf(const std::string& member) { return std::string(kSessionsArea) + "/" + member; }

bool isSessionsShare(const std::string& usageKey) { return belowSessions(usageKey); }

// The usage rows that only the writer's own records count in.
bool isWritersOwn(const std::string& usageKey, const std::string& writer) {
    return !writer.empty() && (usageKey == writer || usageKey == sessionsShareOf(writer));
}

// Counts bytes of an owner's rows and of the whole tree, and of the owner's
// share of /sessions and the area's total when the rows are below it.
void countRows(TreeStore::Deltas& deltas, const std::string& owner, bool inSessions, std::int64_t bytes) {
    deltas[kWholeTree] += bytes;
    deltas[owner] += bytes;
    if (!inSessions) return;
    deltas[kSessionsArea] += bytes;
    if (!owner.empty()) deltas[sessionsShareOf(owner)] += bytes;
}

std::string leafText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A node's owner follows from its first five segments at most.
constexpr size_t kOwnerSegments = 5;

// Whether the owner of the node at path (or its leading segments) is that of
// everything below it too. Whether a node is below /sessions is then the
// same all through it as well.
bool ownerSettled(const TreePath& head) {
    return head.size() >= kOwnerSegments ||
           (head[0] != "sessions" && (head[0] != "members" || head.size() >= 2));
}

// Nodes of a value as rows: one per object and per other value.
size_t nodesOf(const Json& value) {
    size_t nodes = 1;
    if (value.is_object()) {
        for (const auto& member : value) nodes += nodesOf(member);
    }
    return nodes;
}

bool fitsSmallRead(std::int64_t rows, std::int64_t bytes) {
    return rows <= TreeStore::kSmallReadRows && bytes <= TreeStore::kSmallReadBytes;
}

// A stored value's JSON text. Only a packed object's text is an object;
// the library's own parse takes time in the square of an object's members.
Json parseStored(const std::string& text) {
    if (text.empty() || text.front() != '{') return Json::parse(text);
    std::optional<Json> value = parseJson(text);
    if (!value) throw std::runtime_error("a packed object's text is not JSON");
    return std::move(*value);
}

const char* const kSessionsPrefix = "/sessions/";
// Rows below /sessions whose date sorts before ?1 ("/sessions/yyyy-MM-dd"):
// dates as written sort as they follow each other.
const char* const kPastSlotRows = "path > '/sessions/' AND path < ?1";

}  // namespace

// A row a write inserts, made ready before the write lock is taken: what a
// large value's JSON text takes to make holds up no one.
struct TreeStore::NewRow {
    std::string path;
    SqliteDb::Value value;  // null for an object
    std::string owner;
    std::int64_t bytes;
    std::int64_t packedRows = 0;  // the rows it stands for when packed
};

TreeStore::TreeStore(SqliteDb& db, SqliteReaders& readers, std::int64_t memberQuota,
                     std::int64_t sessionsQuota, std::int64_t treeQuota)
    : db_(db),
      memberQuota_(memberQuota),
      sessionsQuota_(sessionsQuota),
      sessionsShare_(std::max<std::int64_t>(1, sessionsQuota / kSessionsSharers)),
      treeQuota_(treeQuota),
      readers_(readers),
      turns_(db.mutex()) {
    std::lock_guard lock(db_.mutex());
    db_.exec(
        // The value comes last, so reading the other columns never walks
        // through a large one.
        // packed_rows is 0 for a node's own row, else the rows of the
        // packed object the row holds.
        "CREATE TABLE IF NOT EXISTS nodes (path TEXT NOT NULL UNIQUE, seq INTEGER NOT NULL,"
        " owner TEXT NOT NULL, bytes INTEGER NOT NULL, packed_rows INTEGER NOT NULL DEFAULT 0, value TEXT);"
        "CREATE TABLE IF NOT EXISTS member_usage (owner TEXT PRIMARY KEY, bytes INTEGER NOT NULL);");
    addPackedColumn();
    nextSeq_ = intOf(db_.query("SELECT COALESCE(MAX(seq), 0) FROM nodes")[0][0]) + 1;
    countSessionsOnce();
    migrateWholeTreeTable();
    countSessionShares();
    countWholeTree();
}

// Data folders from before objects were packed hold none: each of their
// rows is a node's own.
void TreeStore::addPackedColumn() {
    if (!db_.query("SELECT 1 FROM pragma_table_info('nodes') WHERE name = 'packed_rows'").empty()) return;
    db_.exec("ALTER TABLE nodes ADD COLUMN packed_rows INTEGER NOT NULL DEFAULT 0");
}

// Data folders from before /sessions had a quota hold no count for it yet.
void TreeStore::countSessionsOnce() {
    if (!db_.query("SELECT 1 FROM member_usage WHERE owner = ?", {std::string(kSessionsArea)}).empty())
        return;
    const std::int64_t bytes =
        intOf(db_.query(std::string("SELECT COALESCE(SUM(bytes), 0) FROM nodes WHERE ") + kBelow,
                        {std::string(kSessionsArea)})[0][0]);
    db_.query("INSERT INTO member_usage (owner, bytes) VALUES (?, ?)", {std::string(kSessionsArea), bytes});
}

// The shares are counted afresh at each start, from rows that /sessions
// bounds, so a folder that a stand-in without them wrote to is counted too.
void TreeStore::countSessionShares() {
    Transaction tx(db_);
    db_.query("DELETE FROM member_usage WHERE owner > ?1 || '/' AND owner < ?1 || '0'",
              {std::string(kSessionsArea)});
    db_.query(std::string("INSERT INTO member_usage (owner, bytes) SELECT ?1 || '/' || owner, SUM(bytes)"
                          " FROM nodes WHERE owner != '' AND ") +
                  kBelow + " GROUP BY owner",
              {std::string(kSessionsArea)});
    tx.commit();
}

// Counted afresh at each start too, so a folder that a stand-in without
// this count wrote to is counted in full.
void TreeStore::countWholeTree() {
    db_.query(
        "INSERT INTO member_usage (owner, bytes) SELECT ?, COALESCE(SUM(bytes), 0) FROM nodes WHERE true"
        // (The WHERE keeps ON CONFLICT from reading as a join's ON.)
        " ON CONFLICT(owner) DO UPDATE SET bytes = excluded.bytes",
        {std::string(kWholeTree)});
}

// Data folders from before the tree was kept by node hold it as one JSON
// text; it moves over once, whole, in one transaction.
void TreeStore::migrateWholeTreeTable() {
    if (db_.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'tree'").empty()) return;
    Transaction tx(db_);
    auto rows = db_.query("SELECT json FROM tree WHERE id = 1");
    Json root = rows.empty() ? Json(nullptr) : Json::parse(textOf(rows[0][0]));
    Deltas deltas;
    if (root.is_object()) {
        for (const auto& [key, value] : root.items()) {
            auto normalized = normalizeValue(value);
            if (!normalized || normalized->is_null()) continue;
            insertRows(rowsOf("/" + key, *normalized), nextSeq_++, deltas);
        }
    }
    applyUsage(deltas, false);
    db_.exec("DROP TABLE tree");
    tx.commit();
}

// What a read found of a node: its own value when it is not an object, or
// the rows below it, each (path, value), in creation order.
struct TreeStore::NodeRows {
    bool found = false;
    std::optional<std::string> leaf;
    TreePath inside;  // where the node is in leaf, when that is a packed ancestor's
    std::vector<SqliteDb::Row> below;
};

Json TreeStore::get(const TreePath& path) {
    std::optional<NodeRows> small;
    {
        auto reader = readers_.acquire(SqliteReaders::Size::Small);
        small = readNode(reader.db(), path, true);
    }
    if (small) return assemble(std::move(*small), encodePath(path));
    // Read afresh, from a state of the data that may be newer.
    auto reader = readers_.acquire(SqliteReaders::Size::Large);
    NodeRows rows = *readNode(reader.db(), path, false);
    reader.finishReading();
    return assemble(std::move(rows), encodePath(path));
}

// The rows of the node at path, or nullopt when onlySmall and the node
// holds too much for a small read.
std::optional<TreeStore::NodeRows> TreeStore::readNode(SqliteDb& db, const TreePath& path, bool onlySmall) {
    NodeRows rows;
    const std::string encoded = encodePath(path);
    if (!path.empty()) {
        auto own = db.query("SELECT packed_rows, bytes, value FROM nodes WHERE path = ?", {encoded});
        if (own.empty()) return readInsidePacked(db, path, onlySmall);
        if (!std::holds_alternative<std::nullptr_t>(own[0][2])) {
            // A packed object is read as its rows would be: those below it.
            const std::int64_t packedRows = intOf(own[0][0]);
            if (onlySmall && packedRows > 0 &&
                !fitsSmallRead(packedRows - 1, intOf(own[0][1]) - rowBytes(encoded, ""))) {
                return std::nullopt;
            }
            rows.found = true;
            rows.leaf = textOf(own[0][2]);
            return rows;
        }
    }
    if (onlySmall && !isSmall(db, encoded)) return std::nullopt;
    rows.found = true;
    rows.below =
        db.query(std::string("SELECT path, value FROM nodes WHERE ") + kBelow + " ORDER BY seq", {encoded});
    return rows;
}

// A node that has no row of its own may be inside a packed object; it is
// then read from that object's text, whose whole cost the read bears.
std::optional<TreeStore::NodeRows> TreeStore::readInsidePacked(SqliteDb& db, const TreePath& path,
                                                               bool onlySmall) {
    NodeRows rows;
    const std::optional<size_t> length = packedAncestor(db, path);
    if (!length) return rows;
    auto packed =
        db.query("SELECT packed_rows, bytes, value FROM nodes WHERE path = ?", {encodePath(path, *length)});
    if (onlySmall && !fitsSmallRead(intOf(packed[0][0]), intOf(packed[0][1]))) return std::nullopt;
    rows.found = true;
    rows.leaf = textOf(packed[0][2]);
    rows.inside.assign(path.begin() + static_cast<std::ptrdiff_t>(*length), path.end());
    return rows;
}

// The length of the packed object's path that holds the node at path when
// the node has no row of its own: its nearest ancestor that has one, when
// that is packed. Nothing below a packed row has a row.
std::optional<size_t> TreeStore::packedAncestor(SqliteDb& db, const TreePath& path) {
    for (size_t length = path.size() - 1; length > 0; --length) {
        auto rows = db.query("SELECT packed_rows FROM nodes WHERE path = ?", {encodePath(path, length)});
        if (rows.empty()) continue;
        if (intOf(rows[0][0]) > 0) return length;
        return std::nullopt;
    }
    return std::nullopt;
}

// Whether the rows below the node are few and small enough for a small
// read, looking at no more of them than that takes; a packed row counts
// the rows it stands for.
bool TreeStore::isSmall(SqliteDb& db, const std::string& encoded) {
    const auto counted =
        db.query(std::string("SELECT COALESCE(SUM(MAX(packed_rows, 1)), 0), COALESCE(SUM(bytes), 0)"
                             " FROM (SELECT bytes, packed_rows FROM nodes WHERE ") +
                     kBelow + " LIMIT ?2)",
                 {encoded, kSmallReadRows + 1});
    return fitsSmallRead(intOf(counted[0][0]), intOf(counted[0][1]));
}

// Builds the node from the rows read. Rows come in creation order, so a
// parent precedes its children and siblings are in order; walking them
// backwards finishes every child before its parent, without recursion.
Json TreeStore::assemble(NodeRows found, const std::string& path) {
    if (!found.found) return nullptr;
    if (found.leaf) return memberAt(parseStored(*found.leaf), found.inside);
    auto& rows = found.below;
    if (rows.empty()) return nullptr;
    // Children per parent path, latest first.
    std::unordered_map<std::string, std::vector<std::pair<std::string, Json>>> children;
    auto takeObject = [&children](const std::string& parent) {
        Json object = Json::object();
        auto it = children.find(parent);
        if (it == children.end()) return object;
        for (auto child = it->second.rbegin(); child != it->second.rend(); ++child) {
            appendMember(object, std::move(child->first), std::move(child->second));
        }
        children.erase(it);
        return object;
    };
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const std::string nodePath = textOf((*row)[0]);
        Json node = std::holds_alternative<std::nullptr_t>((*row)[1]) ? takeObject(nodePath)
                                                                      : parseStored(textOf((*row)[1]));
        size_t slash = nodePath.rfind('/');
        children[nodePath.substr(0, slash)].emplace_back(nodePath.substr(slash + 1), std::move(node));
    }
    return takeObject(path);
}

// The node at the path inside node, or null: only objects have members
// that are nodes.
Json TreeStore::memberAt(Json node, const TreePath& inside) {
    for (const std::string& key : inside) {
        if (!node.is_object()) return nullptr;
        auto member = node.find(key);
        if (member == node.end()) return nullptr;
        Json next = std::move(*member);
        node = std::move(next);
    }
    return node;
}

std::string TreeStore::firstKeptDate() {
    using namespace std::chrono;
    const year_month_day date{floor<days>(system_clock::now()) - days(kKeptPastDays)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// The bytes the rows of value at path will take, per usage row, counted in
// memory from the lengths of the paths they will be stored under, without
// building those paths.
TreeStore::Deltas TreeStore::insertedBytes(const TreePath& path, const Json& value) const {
    // Once a node's owner is settled it is shared by everything below, so
    // no node carries long segments of its own.
    struct Pending {
        const Json* node;
        std::int64_t pathBytes;
        size_t segments;
        TreePath head;     // the leading segments, while the owner may still change
        size_t owner = 0;  // into owners, once head is complete
    };
    std::vector<std::string> owners;
    auto settle = [&owners](Pending& item) {
        if (!ownerSettled(item.head)) return;
        owners.push_back(dataOwner(item.head));
        item.owner = owners.size() - 1;
        item.head = TreePath();
    };
    Pending start{&value, static_cast<std::int64_t>(encodePath(path).size()), path.size(),
                  TreePath(path.begin(), path.begin() + std::min(path.size(), kOwnerSegments))};
    const bool inSessionsArea = path[0] == "sessions";
    settle(start);
    std::vector<Pending> pending;
    pending.push_back(std::move(start));
    Deltas deltas;
    while (!pending.empty()) {
        Pending item = std::move(pending.back());
        pending.pop_back();
        std::int64_t valueBytes = 0;
        if (item.node->is_object()) {
            for (const auto& [key, child] : item.node->items()) {
                Pending next{&child,
                             item.pathBytes + 1 + static_cast<std::int64_t>(key.size()),
                             item.segments + 1,
                             {},
                             item.owner};
                if (!item.head.empty()) {
                    next.head = item.head;
                    next.head.push_back(key);
                    settle(next);
                }
                pending.push_back(std::move(next));
            }
        } else {
            valueBytes = static_cast<std::int64_t>(leafText(*item.node).size());
        }
        const std::string owner = item.head.empty() ? owners[item.owner] : dataOwner(item.head);
        countRows(deltas, owner, inSessionsArea && item.segments >= 2,
                  item.pathBytes + valueBytes + kRowOverheadBytes);
    }
    return deltas;
}

// What writing value at path changes, per usage row: the rows it inserts,
// less the rows it replaces (also given alone in replaced), plus the
// ancestors it makes. Reads only.
TreeStore::Deltas TreeStore::plannedChange(const TreePath& path, const Deltas& inserted, Deltas& replaced) {
    Deltas planned = inserted;
    makeAncestorObjects(path, planned, Apply::CountOnly);
    replaced.clear();
    removeSubtree(encodePath(path), replaced, Apply::CountOnly);
    for (const auto& [owner, bytes] : replaced) planned[owner] += bytes;
    return planned;
}

// How far the planned change takes each usage row past its quota.
TreeStore::Deltas TreeStore::shortfalls(const Deltas& planned) {
    Deltas over;
    for (const auto& [owner, delta] : planned) {
        if (owner.empty() || delta <= 0) continue;
        auto rows = db_.query("SELECT bytes FROM member_usage WHERE owner = ?", {owner});
        const std::int64_t stored = rows.empty() ? 0 : intOf(rows[0][0]);
        if (stored + delta > quotaOf(owner)) over[owner] = stored + delta - quotaOf(owner);
    }
    return over;
}

// Bytes of past slot records that may give way for a shortfall of overKey:
// the writer's own for their quota or share, anyone's for /sessions or the
// whole tree, none for any other row. One query, so a write that no
// clean-up can fit is refused before anything is removed.
std::int64_t TreeStore::removableFor(const std::string& overKey, const std::string& writer) {
    const std::string firstKept = kSessionsPrefix + firstKeptDate();
    if (isWritersOwn(overKey, writer)) {
        return intOf(db_.query(std::string("SELECT COALESCE(SUM(bytes), 0) FROM nodes WHERE ") +
                                   kPastSlotRows + " AND owner = ?2",
                               {firstKept, writer})[0][0]);
    }
    if (overKey == kSessionsArea || overKey == kWholeTree) {
        return intOf(
            db_.query(std::string("SELECT COALESCE(SUM(bytes), 0) FROM nodes WHERE ") + kPastSlotRows,
                      {firstKept})[0][0]);
    }
    return 0;
}

// Makes room for a write that falls short by the given bytes per usage row,
// from records of slots long past, or returns false and removes nothing
// when those could not make it fit: the writer's own records when their
// quota or share is short, else the oldest dates whole, as many as the
// shortfall needs.
bool TreeStore::makeRoom(const Deltas& shortfall, const std::string& writer) {
    std::int64_t areaShortfall = 0;
    bool writersOwnShort = false;
    for (const auto& [key, bytes] : shortfall) {
        if (bytes > removableFor(key, writer)) return false;
        if (isWritersOwn(key, writer)) {
            writersOwnShort = true;
        } else {
            areaShortfall = std::max(areaShortfall, bytes);
        }
    }
    Deltas deltas;
    if (writersOwnShort) {
        dropOwnPastRecords(writer, deltas);
    } else {
        dropOldestPastDates(areaShortfall, deltas);
    }
    applyUsage(deltas, false);
    return true;
}

void TreeStore::dropOwnPastRecords(const std::string& writer, Deltas& deltas) {
    std::vector<TreePath> records;
    for (const auto& row : db_.query(
             std::string("SELECT path FROM nodes WHERE ") + kPastSlotRows + " AND owner = ?2 ORDER BY path",
             {kSessionsPrefix + firstKeptDate(), writer})) {
        TreePath record = decodePath(textOf(row[0]));
        if (record.size() < 5) continue;
        record.resize(5);
        if (records.empty() || records.back() != record) records.push_back(std::move(record));
    }
    for (const TreePath& record : records) {
        removeSubtree(encodePath(record), deltas);
        pruneEmptyAncestors(record, deltas);
    }
}

// Removes past dates, oldest first, until at least bytes are freed.
void TreeStore::dropOldestPastDates(std::int64_t bytes, Deltas& deltas) {
    const std::string firstKept = kSessionsPrefix + firstKeptDate();
    const std::int64_t before = deltas[kSessionsArea];
    while (before - deltas[kSessionsArea] < bytes) {
        auto rows =
            db_.query(std::string("SELECT path FROM nodes WHERE ") + kPastSlotRows + " ORDER BY path LIMIT 1",
                      {firstKept});
        if (rows.empty()) break;
        const TreePath date{"sessions", decodePath(textOf(rows[0][0]))[1]};
        removeSubtree(encodePath(date), deltas);
        pruneEmptyAncestors(date, deltas);
    }
}

// Throws QuotaExceeded when what the value inserts alone is past a quota:
// a write never stores less than it inserts, so no clean-up can fit it.
void TreeStore::refuseWhatCanNeverFit(const Deltas& inserted) const {
    for (const auto& [owner, bytes] : inserted) {
        if (!owner.empty() && bytes > quotaOf(owner)) throw QuotaExceeded();
    }
}

void TreeStore::put(const TreePath& path, const Json& value) {
    if (path.empty()) throw std::logic_error("the root is not written whole");
    // Counted before the lock is taken and before anything is written, so a
    // write past a quota costs its counting and holds up no one.
    const Deltas inserted = insertedBytes(path, value);
    refuseWhatCanNeverFit(inserted);
    // Within the quotas now, so what it makes is bounded.
    std::vector<NewRow> rows = packedOrRowsOf(path, value, inserted.at(kWholeTree));
    size_t rowsWritten = 0;
    for (const NewRow& row : rows)
        rowsWritten += static_cast<size_t>(std::max<std::int64_t>(row.packedRows, 1));
    WriteTurns::Turn turn(turns_, sizeOfWrite(path, rowsWritten));
    Transaction tx(db_);
    unpackAncestorOf(path);
    Deltas replaced;
    Deltas planned = plannedChange(path, inserted, replaced);
    for (Deltas over = shortfalls(planned); !over.empty(); over = shortfalls(planned)) {
        if (!makeRoom(over, dataOwner(path))) throw QuotaExceeded();
        planned = plannedChange(path, inserted, replaced);
    }
    // The replaced rows were counted just now, under the same lock: they
    // are removed without being counted again.
    Deltas deltas = replaced;
    makeAncestorObjects(path, deltas);
    const std::string encoded = encodePath(path);
    auto existing = db_.query("SELECT seq FROM nodes WHERE path = ?", {encoded});
    // A replaced node keeps its place among its siblings.
    std::int64_t seq = existing.empty() ? nextSeq_++ : intOf(existing[0][0]);
    removeSubtree(encoded, deltas, Apply::WriteUncounted);
    insertRows(std::move(rows), seq, deltas);
    applyUsage(deltas, true);
    tx.commit();
}

void TreeStore::remove(const TreePath& path) {
    WriteTurns::Turn turn(turns_, sizeOfWrite(path, 0));
    Transaction tx(db_);
    Deltas deltas;
    if (path.empty()) {
        db_.exec("DELETE FROM nodes; DELETE FROM member_usage;");
    } else {
        unpackAncestorOf(path);
        const std::string encoded = encodePath(path);
        if (db_.query("SELECT 1 FROM nodes WHERE path = ?", {encoded}).empty()) return;
        removeSubtree(encoded, deltas);
        pruneEmptyAncestors(path, deltas);
        applyUsage(deltas, false);
    }
    tx.commit();
}

// A write that inserts or replaces more than kSmallWriteRows rows is large,
// a packed row counting the rows it stands for, and so is one that unpacks
// an object of more. The rows it replaces are counted on a read connection,
// before the write lock is asked for: they may have changed by the time it
// is taken, which only moves the write between the two queues.
WriteTurns::Size TreeStore::sizeOfWrite(const TreePath& path, size_t inserted) {
    if (inserted > kSmallWriteRows) return WriteTurns::Size::Large;
    const std::string encoded = encodePath(path);
    auto reader = readers_.acquire(SqliteReaders::Size::Small);
    SqliteDb& db = reader.db();
    // The node itself counts as one, whether it is there or not.
    std::int64_t rows = static_cast<std::int64_t>(inserted) + 1;
    if (!path.empty()) rows += packedRowsAt(db, path);
    if (rows > static_cast<std::int64_t>(kSmallWriteRows)) return WriteTurns::Size::Large;
    const auto below = db.query(std::string("SELECT COALESCE(SUM(MAX(packed_rows, 1)), 0) FROM (SELECT "
                                            "packed_rows FROM nodes WHERE ") +
                                    kBelow + " LIMIT ?2)",
                                {encoded, static_cast<std::int64_t>(kSmallWriteRows) - rows + 1});
    return rows + intOf(below[0][0]) > static_cast<std::int64_t>(kSmallWriteRows) ? WriteTurns::Size::Large
                                                                                  : WriteTurns::Size::Small;
}

// The rows beyond the node's own that a write at path replaces or unpacks
// when the node is packed or inside a packed object.
std::int64_t TreeStore::packedRowsAt(SqliteDb& db, const TreePath& path) {
    auto own = db.query("SELECT packed_rows FROM nodes WHERE path = ?", {encodePath(path)});
    if (!own.empty()) return std::max<std::int64_t>(intOf(own[0][0]) - 1, 0);
    const std::optional<size_t> length = packedAncestor(db, path);
    if (!length) return 0;
    return intOf(db.query("SELECT packed_rows FROM nodes WHERE path = ?", {encodePath(path, *length)})[0][0]);
}

// A write or removal at or below a node inside a packed object first turns
// that object into rows of its own, as the rows store would hold it, so it
// finds a tree of rows there. Its bytes stay as they were counted.
void TreeStore::unpackAncestorOf(const TreePath& path) {
    const std::optional<size_t> length = packedAncestor(db_, path);
    if (!length) return;
    const std::string packedPath = encodePath(path, *length);
    auto packed = db_.query("SELECT seq, value FROM nodes WHERE path = ?", {packedPath});
    const std::int64_t seq = intOf(packed[0][0]);
    std::vector<NewRow> rows = rowsOf(packedPath, parseStored(textOf(packed[0][1])));
    Deltas deltas;
    removeSubtree(packedPath, deltas);
    insertRows(std::move(rows), seq, deltas);
    applyUsage(deltas, false);
}

std::int64_t TreeStore::usage(const std::string& member) {
    std::lock_guard lock(db_.mutex());
    return storedBytes(member);
}

std::int64_t TreeStore::storedBytes(const std::string& usageKey) {
    auto rows = db_.query("SELECT bytes FROM member_usage WHERE owner = ?", {usageKey});
    return rows.empty() ? 0 : intOf(rows[0][0]);
}

// Every ancestor becomes an object: missing ones are created, plain values
// on the way are turned into objects, as the service does.
void TreeStore::makeAncestorObjects(const TreePath& path, Deltas& deltas, Apply apply) {
    for (size_t length = 1; length < path.size(); ++length) {
        const std::string ancestor = encodePath(path, length);
        auto rows = db_.query("SELECT value, bytes FROM nodes WHERE path = ?", {ancestor});
        const std::string owner = dataOwner(TreePath(path.begin(), path.begin() + length));
        const std::int64_t bytes = rowBytes(ancestor, "");
        if (rows.empty()) {
            if (apply == Apply::Write)
                db_.query("INSERT INTO nodes (path, seq, value, owner, bytes) VALUES (?, ?, NULL, ?, ?)",
                          {ancestor, nextSeq_++, owner, bytes});
            countRows(deltas, owner, belowSessions(ancestor), bytes);
        } else if (!std::holds_alternative<std::nullptr_t>(rows[0][0])) {
            if (apply == Apply::Write)
                db_.query("UPDATE nodes SET value = NULL, bytes = ? WHERE path = ?", {bytes, ancestor});
            countRows(deltas, owner, belowSessions(ancestor), bytes - intOf(rows[0][1]));
        }
    }
}

void TreeStore::removeSubtree(const std::string& path, Deltas& deltas, Apply apply) {
    // The node and the rows below it, each by its own index lookup.
    for (const std::string& where : {std::string("path = ?1"), std::string(kBelow)}) {
        const bool rowsBelowSessions = belowSessions(where == kBelow ? path + "/" : path);
        if (apply != Apply::WriteUncounted) {
            for (const auto& row : db_.query(
                     "SELECT owner, SUM(bytes) FROM nodes WHERE " + where + " GROUP BY owner", {path})) {
                countRows(deltas, textOf(row[0]), rowsBelowSessions, -intOf(row[1]));
            }
        }
        if (apply != Apply::CountOnly) db_.query("DELETE FROM nodes WHERE " + where, {path});
    }
}

// The rows of value at path in creation order: each node before its
// children, siblings in their order.
std::vector<TreeStore::NewRow> TreeStore::rowsOf(const std::string& path, const Json& value) {
    std::vector<NewRow> rows;
    std::vector<std::pair<std::string, const Json*>> pending{{path, &value}};
    while (!pending.empty()) {
        auto [nodePath, node] = std::move(pending.back());
        pending.pop_back();
        NewRow row{nodePath, nullptr, dataOwner(decodePath(nodePath)), 0};
        std::string text;
        if (node->is_object()) {
            // Pushed last-first so they come off the stack in order.
            for (auto it = node->end(); it != node->begin();) {
                --it;
                pending.emplace_back(nodePath + "/" + it.key(), &it.value());
            }
        } else {
            text = leafText(*node);
        }
        row.bytes = rowBytes(nodePath, text);
        if (!node->is_object()) row.value = std::move(text);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The rows of value at path, or one packed row holding it whole when it is
// a large object whose owner is settled at path. bytes: what its rows take.
std::vector<TreeStore::NewRow> TreeStore::packedOrRowsOf(const TreePath& path, const Json& value,
                                                         std::int64_t bytes) {
    const size_t nodes = value.is_object() ? nodesOf(value) : 1;
    if (nodes <= kPackedNodes || !ownerSettled(path)) return rowsOf(encodePath(path), value);
    std::vector<NewRow> rows;
    rows.push_back(
        NewRow{encodePath(path), leafText(value), dataOwner(path), bytes, static_cast<std::int64_t>(nodes)});
    return rows;
}

// Inserts the rows, the first with firstSeq and the others with new
// numbers, in their order.
void TreeStore::insertRows(std::vector<NewRow> rows, std::int64_t firstSeq, Deltas& deltas) {
    bool first = true;
    for (NewRow& row : rows) {
        const std::int64_t seq = first ? firstSeq : nextSeq_++;
        first = false;
        countRows(deltas, row.owner, belowSessions(row.path), row.bytes);
        std::vector<SqliteDb::Value> values;
        values.reserve(6);
        values.emplace_back(std::move(row.path));
        values.emplace_back(seq);
        values.emplace_back(std::move(row.value));
        values.emplace_back(std::move(row.owner));
        values.emplace_back(row.bytes);
        values.emplace_back(row.packedRows);
        db_.query("INSERT INTO nodes (path, seq, value, owner, bytes, packed_rows) VALUES (?, ?, ?, ?, ?, ?)",
                  values);
    }
}

void TreeStore::pruneEmptyAncestors(const TreePath& path, Deltas& deltas) {
    for (size_t length = path.size() - 1; length > 0; --length) {
        const std::string ancestor = encodePath(path, length);
        if (!db_.query(std::string("SELECT 1 FROM nodes WHERE ") + kBelow + " LIMIT 1", {ancestor}).empty()) {
            return;
        }
        removeSubtree(ancestor, deltas);
    }
}

void TreeStore::applyUsage(const Deltas& deltas, bool enforceQuota) {
    for (const auto& [owner, delta] : deltas) {
        if (owner.empty() || delta == 0) continue;
        auto rows = db_.query(
            "INSERT INTO member_usage (owner, bytes) VALUES (?, ?)"
            " ON CONFLICT(owner) DO UPDATE SET bytes = bytes + excluded.bytes RETURNING bytes",
            {owner, delta});
        if (enforceQuota && delta > 0 && intOf(rows[0][0]) > quotaOf(owner)) throw QuotaExceeded();
    }
}

std::int64_t TreeStore::quotaOf(const std::string& usageKey) const {
    if (usageKey == kWholeTree) return treeQuota_;
    if (usageKey == kSessionsArea) return sessionsQuota_;
    return isSessionsShare(usageKey) ? sessionsShare_ : memberQuota_;
}

}  // namespace standin

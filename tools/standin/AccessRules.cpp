#include "AccessRules.h"

namespace standin {

namespace {

bool isOwnMemberRecord(const TreePath& path, const std::string& localId) {
    return path.size() >= 2 && path[0] == "members" && path[1] == localId;
}

// /sessions/{date}/{time}/members/{uid}/...
bool isOwnSlotRecord(const TreePath& path, const std::string& localId) {
    return path.size() >= 5 && path[0] == "sessions" && path[3] == "members" && path[4] == localId;
}

}  // namespace

std::string dataOwner(const TreePath& path) {
    if (path.size() >= 2 && path[0] == "members") return path[1];
    if (path.size() >= 5 && path[0] == "sessions" && path[3] == "members") return path[4];
    return {};
}

bool mayRead(const TreePath& path, const std::string& localId) {
    if (localId.empty()) return false;
    return (!path.empty() && path[0] == "sessions") || isOwnMemberRecord(path, localId);
}

bool mayWrite(const TreePath& path, const std::string& localId) {
    if (localId.empty()) return false;
    return isOwnMemberRecord(path, localId) || isOwnSlotRecord(path, localId);
}

}  // namespace standin

#pragma once

#include <string>

#include "JsonTree.h"

namespace standin {

// The rules a deployment of the program sets: every signed-in member reads
// all slots and their own member record; a member writes only their own
// member record and their own record inside a slot.
bool mayRead(const TreePath& path, const std::string& localId);
bool mayWrite(const TreePath& path, const std::string& localId);

// The member whose data the node at path is (their member record or their
// record in a slot, and everything below), or "" for the shared structure
// above those.
std::string dataOwner(const TreePath& path);

}  // namespace standin

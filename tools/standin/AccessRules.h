#pragma once

#include <string>

#include "JsonTree.h"

namespace standin {

// The rules a deployment of the program sets: every signed-in member reads
// all slots and their own member record; a member writes only their own
// member record and their own record inside a slot. A slot is named as the
// program names it: its date "yyyy-MM-dd" and its start time "HH:mm:ss".
bool mayRead(const TreePath& path, const std::string& localId);
bool mayWrite(const TreePath& path, const std::string& localId);

// The member whose data the node at path is (their member record or their
// record in a slot, and everything below), or "" for the shared structure
// above those.
std::string dataOwner(const TreePath& path);

// A calendar date written "yyyy-MM-dd" (years 0001 to 9999).
bool isSlotDate(const std::string& text);
// A time of day written "HH:mm:ss" (00:00:00 to 23:59:59).
bool isSlotTime(const std::string& text);

}  // namespace standin

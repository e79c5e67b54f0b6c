#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kits {

// Deepest nesting of objects and arrays a reply may have. Copying or
// walking a value recurses once per level, so a deeper reply could overflow
// the stack; no reply of the services nests more than a handful of levels.
constexpr int kDeepestJsonNesting = 64;

// Parses text into an ordered JSON value in time proportional to its length:
// members are appended as read instead of being looked up one by one among
// the members before them (a later duplicate name still replaces the
// earlier value in its place). Text that is not JSON, or that nests deeper
// than kDeepestJsonNesting, gives false and leaves result untouched. The
// parser itself keeps its nesting on the heap, so no depth reaches the stack.
bool readOrderedJson(const std::string& text, nlohmann::ordered_json& result);

}  // namespace kits

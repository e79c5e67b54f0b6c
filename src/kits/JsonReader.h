#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kits {

// The members of an ordered JSON object as the vector underneath its map.
// Appending to it or indexing it skips the map's linear search for a name,
// which its own operator[] and insertion make.
using JsonMembers = std::vector<std::pair<const std::string, nlohmann::ordered_json>>;
static_assert(std::is_base_of_v<JsonMembers, nlohmann::ordered_json::object_t>);

// Deepest nesting of objects and arrays a reply may have. Copying or
// walking a value recurses once per level, so a deeper reply could overflow
// the stack; no reply of the services nests more than a handful of levels.
constexpr int kDeepestJsonNesting = 64;

enum class JsonRead { Read, NotJson, TooDeep };

// Parses text into an ordered JSON value in time proportional to its length:
// members are appended as read instead of being looked up one by one among
// the members before them (a later duplicate name still replaces the
// earlier value in its place). Text that is not JSON, or that nests deeper
// than deepestNesting, leaves result untouched. The parser itself keeps its
// nesting on the heap, so no depth reaches the stack.
JsonRead readJson(std::string_view text, nlohmann::ordered_json& result,
                  int deepestNesting = kDeepestJsonNesting);

// readJson within kDeepestJsonNesting; true when the text was read.
bool readOrderedJson(std::string_view text, nlohmann::ordered_json& result);

}  // namespace kits

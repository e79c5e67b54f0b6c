#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

using Json = nlohmann::ordered_json;
using TreePath = std::vector<std::string>;

// The deepest nesting a stored value may have; deeper bodies are refused
// before parsing so nothing recursive ever walks an unbounded structure.
constexpr int kMaxNesting = 32;

// True when text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// A member name the database accepts: not empty, UTF-8, no path or query
// syntax, no control characters.
bool isValidKey(std::string_view key);

// The most segments a database path may have, counting those a written
// value adds below the path it is written at.
constexpr size_t kMaxPathSegments = 32;

// Splits "/a/b/c.json" into {"a","b","c"}. A trailing slash before ".json"
// is allowed ("/sessions/.json"); empty segments elsewhere, "." in a segment,
// control characters and more than kMaxPathSegments segments are not.
std::optional<TreePath> parseDatabasePath(std::string_view path);

// The most values (objects, arrays and plain values) a request body may
// hold. Parsing an object costs time in the square of its member count, so
// bodies are measured before they are parsed.
constexpr size_t kMaxValues = 10000;

// The levels a value adds below the path it is written at: 0 for a plain
// value, one more than its deepest member for an object or array.
size_t levelsOf(const Json& value);

// Nesting depth of a JSON text, counted without parsing it.
int nestingDepth(std::string_view text);
// Values in a JSON text, counted without parsing it (empty containers
// count twice).
size_t countValues(std::string_view text);
// True when the text is within kMaxNesting and kMaxValues.
bool withinParseLimits(std::string_view text);

// Appends a member the object does not hold yet, without the linear search
// an ordered object's operator[] makes.
void appendMember(Json& object, std::string key, Json value);

// The database's view of a value: nulls and empty containers are not
// stored, so they vanish from objects. Returns null when nothing remains.
// Fails (returns nullopt) when a member name is not a valid key.
std::optional<Json> normalizeValue(const Json& value);

}  // namespace standin

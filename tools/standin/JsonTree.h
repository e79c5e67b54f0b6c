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

// Splits "/a/b/c.json" into {"a","b","c"}. A trailing slash before ".json"
// is allowed ("/sessions/.json"); empty segments elsewhere, "." in a segment
// and control characters are not.
std::optional<TreePath> parseDatabasePath(std::string_view path);

// Nesting depth of a JSON text, counted without parsing it.
int nestingDepth(std::string_view text);

// The database's view of a value: nulls and empty containers are not
// stored, so they vanish from objects. Returns null when nothing remains.
// Fails (returns nullopt) when a member name is not a valid key.
std::optional<Json> normalizeValue(const Json& value);

// An in-memory JSON tree whose objects keep their members in insertion
// order. Not thread-safe; the owner serialises access.
class JsonTree {
public:
    JsonTree() = default;
    explicit JsonTree(Json root) : root_(std::move(root)) {}

    // The node at path, or null when it does not exist.
    Json get(const TreePath& path) const;
    // Replaces the node at path with an already normalized value; a null
    // value removes the node.
    void put(const TreePath& path, const Json& value);
    // Removes the node and every ancestor left empty by that.
    void remove(const TreePath& path);

    const Json& root() const { return root_; }

private:
    Json root_ = nullptr;
};

}  // namespace standin

/*
 * Checks database paths and member names, measures JSON text, and reduces a parsed value to what
 * the database stores. The text measures share one scanner that skips string contents, so a body's
 * nesting and value count can be known without building anything. Path segments and the member
 * names of stored values pass the same key check, so whatever name is stored can also be addressed
 * by a path. Nothing here keeps state between calls. The functions that walk a parsed value
 * recurse once per level, so their stack use is bounded only if the nesting was limited
 * beforehand.
 */
#include "JsonTree.h"

#include <algorithm>

namespace standin {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Counted in bytes, not characters: 256 characters of three bytes each fill it.
constexpr size_t kMaxKeyBytes = 768;

// Length of the UTF-8 sequence that starts with lead, 0 when no sequence
// may start with it.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII; 0x80 to
    // 0xbf are continuation bytes and fall through to 0.
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t length = sequenceLength(lead);
        // Must come before the loop below, which reads up to text[i + length - 1]: a lone 0xe2 as
        // the last byte asks for three bytes and fails here.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        }
        if (length > 2) {
            // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
            auto second = static_cast<unsigned char>(text[i + 1]);
            if (lead == 0xe0 && second < 0xa0) return false;
            // For example ed a0 80 would encode the surrogate U+D800; its second byte a0 is past
            // 9f.
            if (lead == 0xed && second > 0x9f) return false;
            if (lead == 0xf0 && second < 0x90) return false;
            if (lead == 0xf4 && second > 0x8f) return false;
        }
        i += length;
    }
    return true;
}

bool isValidKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyBytes) return false;
    // The bytes are read as unsigned: as signed chars, those from 0x80 up would be negative and
    // count as control characters.
    for (unsigned char c : key) {
        if (isControl(c)) return false;
        if (c == '.' || c == '$' || c == '#' || c == '[' || c == ']' || c == '/') return false;
    }
    return isValidUtf8(key);
}

std::optional<TreePath> parseDatabasePath(std::string_view path) {
    constexpr std::string_view kSuffix = ".json";
    if (path.empty() || path.front() != '/') return std::nullopt;
    // The extra 1 is the leading slash, which keeps the length computed for body from wrapping
    // below zero. The shortest path to pass is "/.json", with an empty body.
    if (path.size() < kSuffix.size() + 1 || path.substr(path.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    std::string_view body = path.substr(1, path.size() - 1 - kSuffix.size());
    // Only one slash is dropped: "/a//.json" leaves "a/", whose second segment is empty and is
    // refused below.
    if (!body.empty() && body.back() == '/') body.remove_suffix(1);
    TreePath segments;
    // The root is an empty list, which callers must tell apart from nullopt, a refused path.
    if (body.empty()) return segments;
    size_t start = 0;
    for (;;) {
        size_t slash = body.find('/', start);
        std::string_view segment =
            body.substr(start, slash == std::string_view::npos ? body.npos : slash - start);
        if (!isValidKey(segment) || segments.size() == kMaxPathSegments) return std::nullopt;
        segments.emplace_back(segment);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return segments;
}

namespace {

// Calls visit for every character of a JSON text that is outside strings.
template <typename Visit>
void forEachStructuralChar(std::string_view text, Visit visit) {
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is passed over whatever it is, so an escaped quote
            // does not end the string, and the second of two backslashes does not escape the quote
            // after it.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else {
            visit(c);
        }
    }
}

}  // namespace

int nestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    forEachStructuralChar(text, [&](char c) {
        if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    });
    return deepest;
}

size_t countValues(std::string_view text) {
    // Starts at 1 for the outermost value; an opening bracket adds a first child and a comma adds
    // a sibling. {"a":1,"b":[2,3]} gives 1 + 2 brackets + 2 commas = 5: the object, 1, the array,
    // 2 and 3.
    size_t values = 1;
    forEachStructuralChar(text, [&](char c) {
        if (c == ',' || c == '{' || c == '[') ++values;
    });
    return values;
}

bool withinParseLimits(std::string_view text) {
    return nestingDepth(text) <= kMaxNesting && countValues(text) <= kMaxValues;
}

size_t levelsOf(const Json& value) {
    if (!value.is_structured()) return 0;
    size_t deepest = 0;
    // For {"a":[1]} the 1 gives 0, the array 1 and the object 2. An empty container still counts
    // as one level.
    for (const auto& member : value) deepest = std::max(deepest, levelsOf(member));
    return deepest + 1;
}

// The caller must know that the key is new, since a duplicate would be stored as a second member.
// The library throws when the value is not an object.
void appendMember(Json& object, std::string key, Json value) {
    object.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(value));
}

// Works from the leaves up, so a container whose members all vanish becomes null and vanishes from
// its own parent in turn: {"a":{"b":null},"c":1} becomes {"c":1}.
std::optional<Json> normalizeValue(const Json& value) {
    if (value.is_object()) {
        Json result = Json::object();
        for (const auto& [key, member] : value.items()) {
            // Checked before the member's value is looked at, so a bad name fails the whole value
            // even where the member is null and would be dropped.
            if (!isValidKey(key)) return std::nullopt;
            auto normalized = normalizeValue(member);
            if (!normalized) return std::nullopt;
            // Keys of a parsed object are unique already.
            if (!normalized->is_null()) appendMember(result, key, std::move(*normalized));
        }
        return result.empty() ? Json(nullptr) : result;
    }
    if (value.is_array()) {
        Json result = Json::array();
        for (const auto& element : value) {
            auto normalized = normalizeValue(element);
            if (!normalized) return std::nullopt;
            if (!normalized->is_null()) result.push_back(std::move(*normalized));
        }
        return result.empty() ? Json(nullptr) : result;
    }
    return value;
}

}  // namespace standin

// The stand-in's reading of what clients send: the request path as a
// database path, the query and form bodies, and JSON bodies through the
// size checks, parsing and normalisation a database write runs. Each
// accepted result is checked against the rules it promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "AccessRules.h"
#include "FormCodec.h"
#include "JsonTree.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void checkPath(std::string_view text) {
    auto path = standin::parseDatabasePath(text);
    if (!path) return;
    require(path->size() <= standin::kMaxPathSegments);
    std::string rebuilt;
    for (const auto& segment : *path) {
        require(standin::isValidKey(segment));
        rebuilt += "/" + segment;
    }
    // The path is its segments, with at most a trailing slash before ".json"
    // (the root's is "//.json").
    require(text == rebuilt + ".json" || text == rebuilt + "/.json" || (path->empty() && text == "//.json"));
    const std::string owner = standin::dataOwner(*path);
    // Slots are made only under the date and time names the program writes.
    const bool inSessions = !path->empty() && (*path)[0] == "sessions";
    const bool namedSlot =
        inSessions && path->size() >= 3 && standin::isSlotDate((*path)[1]) && standin::isSlotTime((*path)[2]);
    if (!owner.empty() && (!inSessions || namedSlot)) require(standin::mayWrite(*path, owner));
    if (inSessions && !namedSlot) require(!standin::mayWrite(*path, owner));
    (void)standin::mayRead(*path, owner);
}

void checkForm(std::string_view text) {
    auto fields = standin::parseForm(standin::queryOf(text));
    if (fields) (void)standin::fieldValue(*fields, "auth");
    (void)standin::parseForm(text);
}

// Every node of a normalised value: objects and arrays are not empty, and
// member names are valid keys.
void checkNormalized(const standin::Json& value) {
    if (value.is_object() || value.is_array()) require(!value.empty());
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            require(standin::isValidKey(key));
            require(!member.is_null());
            checkNormalized(member);
        }
    } else if (value.is_array()) {
        for (const auto& element : value) {
            require(!element.is_null());
            checkNormalized(element);
        }
    }
}

// Values in a parsed value: itself and everything inside it.
size_t valuesIn(const standin::Json& value) {
    size_t count = 1;
    if (value.is_structured()) {
        for (const auto& child : value) count += valuesIn(child);
    }
    return count;
}

void checkBody(std::string_view text) {
    if (!standin::withinParseLimits(text)) return;
    standin::Json value = standin::Json::parse(text, nullptr, false);
    if (value.is_discarded()) return;
    // The count taken before parsing bounds what parsing built, so the
    // value limit holds for what a write stores.
    require(valuesIn(value) <= standin::countValues(text));
    auto normalized = standin::normalizeValue(value);
    if (!normalized || normalized->is_null()) return;
    checkNormalized(*normalized);
    // What a write answers must come out as text and read back the same.
    const std::string dumped = normalized->dump();
    require(standin::Json::parse(dumped) == *normalized);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkPath(text);
    checkForm(text);
    checkBody(text);
    (void)standin::isValidUtf8(text);
    return 0;
}

/*
 * Wraps one JSON object, converting between QString and the UTF-8 strings held inside. Load
 * replaces the content from text, the Append methods set members, and Emit writes the result.
 * Readers find a member by name or position and answer a missing member or an unsuitable type with
 * an empty or zero result. Nested objects are handed out as copies, so changing one leaves its
 * parent as it was.
 */
#include "kits/JsonObject.h"

#include <cmath>
#include <limits>
#include <string>

#include "kits/JsonReader.h"

namespace kits {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

std::int64_t clampToInt64(double value) {
    // A double cannot hold 2^63 - 1, so this constant is really 2^63. The ">=" below therefore
    // catches each value too large for the cast.
    constexpr double kMax = 9223372036854775807.0;
    if (std::isnan(value)) return 0;
    if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);  // truncates toward zero
}

const JsonMembers::value_type& memberAt(const JsonObject::Json& object, int index) {
    // Indexes the vector under the ordered map directly. The index is not checked here, so callers
    // must do it first.
    return static_cast<const JsonMembers&>(
        object.get_ref<const JsonObject::Json::object_t&>())[static_cast<std::size_t>(index)];
}

// The whole text must be an integer apart from outer blanks: " 42 " gives 42, while "42px", "4.5"
// and numbers beyond 64 bits give 0.
std::int64_t integerOfText(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

// Starts as an empty object, not as JSON null, so Emit gives "{}" before anything is added.
JsonObject::JsonObject() : json_(Json::object()) {}

JsonObject::JsonObject(Json value) : json_(std::move(value)) {}

// As in the other Append methods, a name already present gets the new value, not a second entry.
void JsonObject::AppendString(const QString& name, const QString& value) { json_[utf8(name)] = utf8(value); }

void JsonObject::AppendBool(const QString& name, bool value) { json_[utf8(name)] = value; }

void JsonObject::AppendInt(const QString& name, std::int64_t value) { json_[utf8(name)] = value; }

QString JsonObject::Emit() const {
    // The -1 asks for compact output on one line, and false leaves non-ASCII characters unescaped.
    // Invalid UTF-8 becomes U+FFFD; the default handler would throw.
    return fromUtf8(json_.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool JsonObject::Load(const QString& text) {
    Json parsed;
    // Valid JSON that is no object, such as "[1]", is refused as well. On failure the earlier
    // content is cleared, not kept.
    if (!readOrderedJson(utf8(text), parsed) || !parsed.is_object()) {
        json_ = Json::object();
        return false;
    }
    json_ = std::move(parsed);
    return true;
}

// The pointer leads into json_, so it must not be kept across a change to the object.
const JsonObject::Json* JsonObject::member(const QString& name) const {
    const auto found = json_.find(utf8(name));
    return found == json_.end() ? nullptr : &*found;
}

QString JsonObject::StringOf(const QString& name) const {
    const Json* value = member(name);
    if (value == nullptr) return {};
    switch (value->type()) {
        case Json::value_t::string:
            return fromUtf8(value->get_ref<const std::string&>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
        case Json::value_t::boolean:
            // Gives the JSON spelling, such as "5" or "true". Null, arrays and objects fall
            // through to the empty text.
            return fromUtf8(value->dump());
        default:
            return {};
    }
}

std::int64_t JsonObject::IntOf(const QString& name) const {
    const Json* value = member(name);
    if (value == nullptr) return 0;
    switch (value->type()) {
        case Json::value_t::number_integer:
            return value->get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto unsignedValue = value->get<std::uint64_t>();
            constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            // Clamps before the cast: 9223372036854775808 gives 9223372036854775807, not a
            // negative number.
            return unsignedValue > kMax ? std::numeric_limits<std::int64_t>::max()
                                        : static_cast<std::int64_t>(unsignedValue);
        }
        case Json::value_t::number_float:
            return clampToInt64(value->get<double>());
        case Json::value_t::boolean:
            return value->get<bool>() ? 1 : 0;
        case Json::value_t::string:
            return integerOfText(fromUtf8(value->get_ref<const std::string&>()));
        default:
            return 0;
    }
}

std::optional<JsonObject> JsonObject::ObjectOf(const QString& name) const {
    const Json* value = member(name);
    if (value == nullptr || !value->is_object()) return std::nullopt;
    return JsonObject(*value);
}

bool JsonObject::HasMember(const QString& name) const { return member(name) != nullptr; }

// Stricter than StringOf: for the number 5 that gives "5", while this gives false.
bool JsonObject::HasString(const QString& name) const {
    const Json* value = member(name);
    return value != nullptr && value->is_string();
}

int JsonObject::Size() const { return static_cast<int>(json_.size()); }

// Members by position straight from the ordered map's vector: the object's
// own iterators would step from the first member to the index every time.
QString JsonObject::NameAt(int index) const {
    if (index < 0 || index >= Size()) return {};
    return fromUtf8(memberAt(json_, index).first);
}

std::optional<JsonObject> JsonObject::ObjectAt(int index) const {
    // This check has to come before memberAt, which would read outside the vector for a bad index.
    if (index < 0 || index >= Size()) return std::nullopt;
    const Json& value = memberAt(json_, index).second;
    if (!value.is_object()) return std::nullopt;
    return JsonObject(value);
}

}  // namespace kits

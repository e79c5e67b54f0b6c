#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace kits {

// A JSON object whose members keep their order (the order appended, or the
// order in the loaded text). Member names are taken literally: a dot in a
// name is part of the name, not a path.
//
// Reading never fails: an absent or mistyped member gives an empty value.
//   StringOf: a string member gives its text; a number gives its decimal
//             form ("42", "-1.5"); a Boolean gives "true" or "false";
//             null, an object, an array or an absent member give "".
//   IntOf:    an integer gives its value; a floating number its whole part;
//             a string holding a decimal integer (blanks around allowed)
//             gives that integer, any other string 0; true 1, false 0;
//             null, an object, an array or an absent member give 0.
//             Values beyond the 64-bit range are clamped.
//   ObjectOf, ObjectAt: a copy of the member's object, std::nullopt when the
//             member is absent or not an object.
class JsonObject {
public:
    using Json = nlohmann::ordered_json;

    JsonObject();  // an empty object

    // Appending an existing name replaces its value in place.
    void AppendString(const QString& name, const QString& value);
    void AppendBool(const QString& name, bool value);
    void AppendInt(const QString& name, std::int64_t value);

    // Compact JSON text, members in order.
    QString Emit() const;

    // Replaces the content with the object in text. Text that is not a JSON
    // object (invalid, null, an array, a scalar) leaves the object empty and
    // gives false.
    bool Load(const QString& text);

    QString StringOf(const QString& name) const;
    std::int64_t IntOf(const QString& name) const;
    std::optional<JsonObject> ObjectOf(const QString& name) const;

    bool HasMember(const QString& name) const;
    // True when the member is a JSON string (not a number, Boolean, null...).
    bool HasString(const QString& name) const;
    int Size() const;
    // Name and value of the member at index (0-based); "" / nullopt when out
    // of range.
    QString NameAt(int index) const;
    std::optional<JsonObject> ObjectAt(int index) const;

private:
    explicit JsonObject(Json value);
    const Json* member(const QString& name) const;

    Json json_;
};

}  // namespace kits

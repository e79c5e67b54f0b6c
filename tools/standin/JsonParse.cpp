#include "JsonParse.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace standin {

namespace {

// Builds the value as the parser reads it, each object's keys indexed
// while it is open.
class OrderedBuilder {
public:
    using Integer = Json::number_integer_t;
    using Unsigned = Json::number_unsigned_t;
    using Float = Json::number_float_t;

    bool null() { return place(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return place(Json(value)) != nullptr; }
    bool number_integer(Integer value) { return place(Json(value)) != nullptr; }
    bool number_unsigned(Unsigned value) { return place(Json(value)) != nullptr; }
    bool number_float(Float value, const std::string&) { return place(Json(value)) != nullptr; }
    bool string(std::string& value) { return place(Json(std::move(value))) != nullptr; }
    bool binary(Json::binary_t& value) { return place(Json(std::move(value))) != nullptr; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool key(std::string& key) {
        key_ = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Json take() { return std::move(root_); }

private:
    struct Open {
        Json* value;
        std::unordered_map<std::string, size_t> keys;  // objects only
    };

    // Puts the value where the parser stands and returns where it went.
    Json* place(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Open& parent = open_.back();
        if (parent.value->is_array()) {
            auto& elements = parent.value->get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        auto& members = parent.value->get_ref<Json::object_t&>();
        const auto [known, added] = parent.keys.try_emplace(key_, members.size());
        if (!added) {
            Json& kept = (members.begin() + static_cast<std::ptrdiff_t>(known->second))->second;
            kept = std::move(value);
            return &kept;
        }
        members.emplace_back(std::move(key_), std::move(value));
        return &members.back().second;
    }

    // A container's members go into it in place: its parent does not grow
    // while it is open, so the pointer to it holds.
    bool open(Json container) {
        Json* placed = place(std::move(container));
        open_.push_back({placed, {}});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Open> open_;
    std::string key_;
};

}  // namespace

std::optional<Json> parseJson(std::string_view text) {
    OrderedBuilder builder;
    if (!Json::sax_parse(text, &builder)) return std::nullopt;
    return builder.take();
}

}  // namespace standin

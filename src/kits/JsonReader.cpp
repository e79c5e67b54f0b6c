/*
 * Builds an ordered JSON value from parse events instead of the library's own object insertion.
 * readJson runs the parser over OrderedBuilder, which keeps a stack of open containers: a value
 * goes into the innermost one, and start and end events push and pop frames. Member names are
 * found through a hash map in each frame, so a long object costs no repeated linear search. The
 * result is moved out once the whole text has been accepted.
 */
#include "kits/JsonReader.h"

#include <unordered_map>

namespace kits {
namespace {

using Json = nlohmann::ordered_json;

// SAX consumer of nlohmann::json building the value bottom-up.
class OrderedBuilder {
public:
    explicit OrderedBuilder(int deepestNesting) : deepestNesting_(deepestNesting) {}

    Json root;
    bool tooDeep = false;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return put(Json(value)); }
    bool string(Json::string_t& value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // A new member gets a null placeholder that the value after it overwrites. In
    // {"a":1,"b":2,"a":3} the second a finds position 0, so pendingMember_ points at that slot and
    // the result is a=3, b=2.
    bool key(Json::string_t& name) {
        Frame& frame = open_.back();
        auto& members = static_cast<JsonMembers&>(frame.node->get_ref<Json::object_t&>());
        const auto [found, isNew] = frame.positions.try_emplace(name, members.size());
        if (isNew) members.emplace_back(std::move(name), Json());
        pendingMember_ = &members[found->second].second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        Json* node;
        // Member name to position, for objects; finds duplicate names.
        std::unordered_map<std::string, std::size_t> positions;
    };

    // Stores value where the text puts it and returns where it now lives.
    // Only the innermost open container grows, so the addresses of the
    // containers around it stay valid.
    Json* place(Json value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& container = *open_.back().node;
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *pendingMember_ = std::move(value);
        return pendingMember_;
    }

    bool put(Json value) {
        place(std::move(value));
        return true;
    }

    // The check runs before the push: with a limit of 2, [[1]] passes, while the third bracket of
    // [[[1]]] finds two frames open and stops the parse.
    bool open(Json container) {
        if (static_cast<int>(open_.size()) >= deepestNesting_) {
            tooDeep = true;
            return false;
        }
        open_.push_back(Frame{place(std::move(container)), {}});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    const int deepestNesting_;
    std::vector<Frame> open_;
    // Slot of the latest key. Appending another member to the same object may move it, but by then
    // its value is stored.
    Json* pendingMember_ = nullptr;
};

}  // namespace

JsonRead readJson(std::string_view text, Json& result, int deepestNesting) {
    OrderedBuilder builder(deepestNesting);
    const bool parsed = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                        Json::input_format_t::json, /*strict=*/true);
    // Tested first because stopping at the depth limit also makes sax_parse return false.
    if (builder.tooDeep) return JsonRead::TooDeep;
    if (!parsed) return JsonRead::NotJson;
    result = std::move(builder.root);
    return JsonRead::Read;
}

bool readOrderedJson(std::string_view text, Json& result) { return readJson(text, result) == JsonRead::Read; }

}  // namespace kits

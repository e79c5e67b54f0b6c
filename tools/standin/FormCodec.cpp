/*
 * Splits form text at "&" and at the first "=" of each pair, then decodes the two halves apart.
 * Because splitting comes first, an escaped "%26" or "%3D" stays part of its name or value.
 */
#include "FormCodec.h"

namespace standin {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" is refused (0 + 2 >= 2), while "%41"
            // passes and gives 4 * 16 + 1 = 65, "A".
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::optional<FormFields> parseForm(std::string_view text) {
    FormFields fields;
    size_t start = 0;
    // After a trailing "&", start equals the size, which substr still accepts: "a=1&" ends with an
    // empty pair that is skipped.
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        std::string_view pair = text.substr(start, amp == std::string_view::npos ? text.npos : amp - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            auto name = decode(pair.substr(0, eq));
            // A pair without "=" is a name with an empty value; "=x" is kept with an empty name.
            auto value = decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
            if (!name || !value) return std::nullopt;
            fields.emplace_back(std::move(*name), std::move(*value));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return fields;
}

std::string_view queryOf(std::string_view target) {
    size_t mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

std::optional<std::string> fieldValue(const FormFields& fields, std::string_view name) {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return std::nullopt;
}

}  // namespace standin

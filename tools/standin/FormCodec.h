#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Decodes "a=1&b=x%20y" in order ("+" is a blank). Returns nullopt when a
// percent escape is malformed.
std::optional<FormFields> parseForm(std::string_view text);

// The query part of a raw request target ("/p?a=1" gives "a=1").
std::string_view queryOf(std::string_view target);

// The first value of the name, or nullopt.
std::optional<std::string> fieldValue(const FormFields& fields, std::string_view name);

}  // namespace standin

#pragma once

#include <optional>
#include <string_view>

#include "JsonTree.h"

namespace standin {

// Parses a JSON text into an ordered value in time in proportion to its
// length. The library's own parse looks every member up among those before
// it (an ordered object is a list), so a 1 MiB object of 9,000 keys cost
// some 40 million key comparisons, a quarter of a second of a processor,
// for each write. Members keep their order; a key given twice keeps its
// first place and its last value, as the library's parse has it.
// Returns nullopt when the text is not JSON.
std::optional<Json> parseJson(std::string_view text);

}  // namespace standin

#pragma once

#include <QString>

namespace StringUtils {

// True exactly for the empty text; a text of blanks is not empty.
inline bool IsEmpty(const QString& text) { return text.isEmpty(); }

}  // namespace StringUtils

#pragma once

#include <QString>

namespace cloud {

// Turns a service error code (or any text holding one) into a sentence for
// the member. The first table entry whose key occurs in the text, letter case
// ignored, wins; a text without a known key comes back unchanged.
QString TranslateErrorCode(const QString& text);

}  // namespace cloud

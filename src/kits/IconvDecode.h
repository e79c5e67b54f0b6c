#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kits {

// The system's converters (iconv, which libxml2's encoding handlers reach
// too), for the encodings Qt has no decoder for.

// Whether a converter from `label` is at hand.
bool iconvKnows(const QByteArray& label);

// `bytes` decoded from `label`; a byte that starts no character becomes
// U+FFFD and the rest goes on. None when no converter is at hand.
std::optional<QString> iconvDecode(const QByteArray& bytes, const QByteArray& label);

}  // namespace kits

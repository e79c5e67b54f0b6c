#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace Tarn {

// The self-updater's JSON item: members keep their order.
using JSONItem = nlohmann::ordered_json;

// Deepest nesting taken from outside data; deeper text is refused.
inline constexpr int kDeepestJson = 32;

// Parses text from outside; raises std::exception (nlohmann's parse error,
// or a depth error) on text that is not JSON or nests too deep. Empty or
// blank text gives an empty object.
JSONItem ParseJSON(const QByteArray& text);

QString ToQString(const std::string& text);
std::string ToStd(const QString& text);

}  // namespace Tarn

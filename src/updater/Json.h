#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace Tarn {

// The self-updater's JSON item: members keep their order.
using JSONItem = nlohmann::ordered_json;

// Deepest nesting taken from outside data; deeper text is refused. An
// update list needs three levels; the kit's own limit is wider.
inline constexpr int kDeepestJson = 32;

// Parses text from outside with the kit's reader; raises std::runtime_error
// on text that is not JSON or nests too deep. Empty or blank text gives an
// empty object. Members keep the order of the text.
JSONItem ParseJSON(const QByteArray& text);

QString ToQString(const std::string& text);
std::string ToStd(const QString& text);

}  // namespace Tarn

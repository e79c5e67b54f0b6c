#include "updater/Json.h"

#include <stdexcept>

namespace Tarn {

JSONItem ParseJSON(const QByteArray& text) {
    if (text.trimmed().isEmpty()) return JSONItem::object();
    const auto limitDepth = [](int depth, JSONItem::parse_event_t event, JSONItem&) {
        if ((event == JSONItem::parse_event_t::object_start ||
             event == JSONItem::parse_event_t::array_start) &&
            depth >= kDeepestJson)
            throw std::runtime_error("JSON nests too deep");
        return true;
    };
    return JSONItem::parse(text.cbegin(), text.cend(), limitDepth);
}

QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string ToStd(const QString& text) { return text.toStdString(); }

}  // namespace Tarn

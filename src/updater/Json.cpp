/*
 * Turns outside JSON text into an item through the kit's reader, mapping its result codes to a
 * return or an exception, and converts strings between Qt and the standard library.
 */
#include "updater/Json.h"

#include <stdexcept>
#include <string_view>

#include "kits/JsonReader.h"

namespace Tarn {

JSONItem ParseJSON(const QByteArray& text) {
    if (text.trimmed().isEmpty()) return JSONItem::object();
    JSONItem item;
    switch (kits::readJson(std::string_view(text.constData(), size_t(text.size())), item, kDeepestJson)) {
        case kits::JsonRead::Read:
            return item;
        case kits::JsonRead::TooDeep:
            throw std::runtime_error("JSON nests too deep");
        case kits::JsonRead::NotJson:
            break;
    }
    throw std::runtime_error("not JSON");
}

// The length goes along, so a zero byte inside the text does not end it.
QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string ToStd(const QString& text) { return text.toStdString(); }

}  // namespace Tarn

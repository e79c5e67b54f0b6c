#include "updater/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <stdexcept>

namespace Tarn {

namespace {

// Qt's reader is several times faster than nlohmann's on long texts (a
// description with its notes inline); the result is turned into the
// self-updater's item, refusing nesting deeper than kDeepestJson.
JSONItem toItem(const QJsonValue& value, int depth) {
    if (depth > kDeepestJson) throw std::runtime_error("JSON nests too deep");
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            if (std::trunc(number) == number && std::fabs(number) < 9.0e15)
                return static_cast<qint64>(number);
            return number;
        }
        case QJsonValue::String:
            return ToStd(value.toString());
        case QJsonValue::Array: {
            JSONItem array = JSONItem::array();
            for (const QJsonValue& element : value.toArray()) array.push_back(toItem(element, depth + 1));
            return array;
        }
        case QJsonValue::Object: {
            JSONItem object = JSONItem::object();
            const QJsonObject members = value.toObject();
            for (auto member = members.begin(); member != members.end(); ++member)
                object[ToStd(member.key())] = toItem(member.value(), depth + 1);
            return object;
        }
        default:
            return nullptr;
    }
}

}  // namespace

JSONItem ParseJSON(const QByteArray& text) {
    if (text.trimmed().isEmpty()) return JSONItem::object();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("not JSON: " + error.errorString().toStdString() + " at offset " +
                                 std::to_string(error.offset));
    if (document.isArray()) return toItem(document.array(), 1);
    return toItem(document.object(), 1);
}

QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string ToStd(const QString& text) { return text.toStdString(); }

}  // namespace Tarn

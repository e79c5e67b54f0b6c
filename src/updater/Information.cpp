#include "updater/Information.h"

#include <QImage>
#include <QMetaProperty>
#include <cmath>

#include "updater/TarnException.h"

namespace Tarn {
namespace {

bool isPlainType(int typeId) {
    switch (typeId) {
        case QMetaType::QString:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

bool isIntegerType(int typeId) {
    return typeId == QMetaType::Int || typeId == QMetaType::UInt || typeId == QMetaType::LongLong ||
           typeId == QMetaType::ULongLong;
}

JSONItem toJson(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::QString:
            return ToStd(value.toString());
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            return value.toULongLong();
        default:
            return value.toLongLong();
    }
}

// The value a JSON scalar gives a property of typeId; invalid when it does not fit.
QVariant fromJson(const JSONItem& value, int typeId) {
    if (typeId == QMetaType::QString) {
        if (value.is_string()) return ToQString(value.get<std::string>());
        if (value.is_number() || value.is_boolean()) return ToQString(value.dump());
        return {};
    }
    if (typeId == QMetaType::Bool) return value.is_boolean() ? QVariant(value.get<bool>()) : QVariant();
    if (!value.is_number()) return {};
    if (typeId == QMetaType::Double || typeId == QMetaType::Float) return value.get<double>();
    if (isIntegerType(typeId)) {
        if (value.is_number_integer()) return QVariant::fromValue(value.get<qint64>());
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return {};
        return QVariant::fromValue(static_cast<qint64>(number));
    }
    return {};
}

}  // namespace

bool Information::IsValid() {
    QString reason;
    const bool invalid = IsInvalid(reason);
    mInvalidReason = reason;  // whatever the test left, valid or not
    return !invalid;
}

void Information::CloneFrom(const Information& source) {
    if (source.metaObject() != metaObject()) {
        throw TarnException(QStringLiteral("Must clone from like types"),
                            QStringLiteral("Tarn.Information.Constructor"));
    }
    const QMetaObject* meta = metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable() || !property.isWritable()) continue;
        QVariant value = property.read(&source);
        if (value.metaType().id() == QMetaType::QImage) value = value.value<QImage>().copy();
        property.write(this, value);
    }
    mInvalidReason = source.mInvalidReason;
}

JSONItem Information::ConvertToJSON() const {
    JSONItem json = JSONItem::object();
    const QMetaObject* meta = metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable() || !property.isWritable() || !isPlainType(property.typeId())) continue;
        json[property.name()] = toJson(property.read(this));
    }
    return json;
}

void JSONToProperties(const JSONItem& data, QObject* target) {
    if (!data.is_object()) return;
    const QMetaObject* meta = target->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isWritable()) continue;
        const auto member = data.find(property.name());
        if (member == data.end() || member->is_structured() || member->is_null()) continue;
        const QVariant value = fromJson(*member, property.typeId());
        if (value.isValid()) property.write(target, value);
    }
}

bool IsPlainPathSegment(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(u'\0'));
}

}  // namespace Tarn

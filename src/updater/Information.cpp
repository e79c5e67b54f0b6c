#include "updater/Information.h"

#include <QAssociativeIterable>
#include <QImage>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPainter>
#include <QSequentialIterable>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "updater/TarnException.h"

namespace Tarn {
namespace {

// Signed and unsigned integers of every width.
bool isIntegerType(int typeId) {
    switch (typeId) {
        case QMetaType::SChar:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

bool isPlainType(int typeId) {
    switch (typeId) {
        case QMetaType::QString:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
            return true;
        default:
            return isIntegerType(typeId);
    }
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
        case QMetaType::ULong:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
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

// None: no value, no record, a null object pointer.
bool isNothing(const QVariant& value) {
    if (!value.isValid()) return true;
    if (value.metaType() == QMetaType::fromType<InformationRef>()) return !value.value<InformationRef>();
    if (value.metaType().flags() & QMetaType::PointerToQObject) return value.value<QObject*>() == nullptr;
    return false;
}

bool isObjectOrArray(const QVariant& value) {
    const QMetaType type = value.metaType();
    const auto objectFlags = QMetaType::PointerToQObject | QMetaType::SharedPointerToQObject |
                             QMetaType::WeakPointerToQObject | QMetaType::TrackingPointerToQObject |
                             QMetaType::IsPointer | QMetaType::PointerToGadget;
    if (type.flags() & objectFlags) return true;
    if (type == QMetaType::fromType<QString>() || type == QMetaType::fromType<QByteArray>()) return false;
    return QMetaType::canView(type, QMetaType::fromType<QSequentialIterable>()) ||
           QMetaType::canView(type, QMetaType::fromType<QAssociativeIterable>());
}

// The record's class's first public constructor taking one Tarn::Information*.
InformationRef cloneRecord(const Information& record) {
    const QMetaObject* meta = record.metaObject();
    for (int i = 0; i < meta->constructorCount(); ++i) {
        const QMetaMethod constructor = meta->constructor(i);
        if (constructor.access() != QMetaMethod::Public || constructor.parameterCount() != 1 ||
            constructor.parameterTypeName(0) != QByteArrayLiteral("Tarn::Information*")) {
            continue;
        }
        QObject* made = nullptr;
        Information* source = const_cast<Information*>(&record);
        void* arguments[] = {&made, &source};
        // Exceptions of the constructor pass through; newInstance() would not say which.
        meta->static_metacall(QMetaObject::CreateInstance, i, arguments);
        if (made == nullptr) break;
        return InformationRef(static_cast<Information*>(made));
    }
    throw TarnException(QStringLiteral("Can't find constructor"),
                        QStringLiteral("Tarn.Information.CloneValue"));
}

}  // namespace

bool Information::IsValid() {
    QString reason;
    const bool invalid = IsInvalid(reason);
    mInvalidReason = reason;  // whatever the test left, valid or not
    return !invalid;
}

std::vector<RecordProperty> Information::PropertyList() const {
    return {
        {QStringLiteral("IsValid"), true, false,
         [](const Information& record) { return QVariant(const_cast<Information&>(record).IsValid()); },
         nullptr},
        {QStringLiteral("mInvalidReason"), false, false,
         [](const Information& record) { return QVariant(record.mInvalidReason); },
         [](Information& record, const QVariant& value) { record.mInvalidReason = value.toString(); }},
    };
}

std::vector<RecordProperty> Information::Extended(std::vector<RecordProperty> inherited,
                                                  std::vector<RecordProperty> own) {
    std::stable_sort(own.begin(), own.end(), [](const RecordProperty& a, const RecordProperty& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    inherited.insert(inherited.end(), std::make_move_iterator(own.begin()),
                     std::make_move_iterator(own.end()));
    return inherited;
}

void Information::CloneFrom(const Information* source) {
    if (source == nullptr) throw NilObjectException("Tarn.Information.Constructor: no record to clone");
    if (qstrcmp(source->metaObject()->className(), metaObject()->className()) != 0) {
        throw TarnException(QStringLiteral("Must clone from like types"),
                            QStringLiteral("Tarn.Information.Constructor"));
    }
    const std::vector<RecordProperty> properties = PropertyList();
    for (const bool computedPass : {true, false}) {
        for (const RecordProperty& property : properties) {
            if (property.computed != computedPass) continue;
            if (!property.read || !property.write || property.shared) continue;
            const QVariant value = property.read(*source);
            QVariant copy;
            try {
                copy = CloneValue(value);
            } catch (TarnException& refused) {
                refused.appendToMessage(QStringLiteral(" (") + property.name + QStringLiteral(")"));
                throw;
            }
            property.write(*this, copy);
        }
    }
}

QVariant Information::CloneValue(const QVariant& value) {
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<InformationRef>()) {
        const InformationRef record = value.value<InformationRef>();
        if (record) return QVariant::fromValue(cloneRecord(*record));
    }
    if (type == QMetaType::fromType<QImage>() && !value.value<QImage>().isNull()) {
        const QImage picture = value.value<QImage>();
        QImage copy(picture.size(), QImage::Format_ARGB32_Premultiplied);
        copy.fill(Qt::transparent);
        QPainter painter(&copy);
        painter.drawImage(0, 0, picture);
        painter.end();
        return copy;
    }
    if (type == QMetaType::fromType<Dictionary>()) {
        const Dictionary source = value.value<Dictionary>();
        Dictionary copy;
        for (qsizetype i = 0; i < source.keys.size() && i < source.values.size(); ++i) {
            copy.keys << CloneValue(source.keys[i]);
            copy.values << CloneValue(source.values[i]);
        }
        return QVariant::fromValue(copy);
    }
    if (isNothing(value)) return value;
    if (isObjectOrArray(value)) {
        throw TarnException(QStringLiteral("Can't clone property"),
                            QStringLiteral("Tarn.Information.CloneValue"));
    }
    return value;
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

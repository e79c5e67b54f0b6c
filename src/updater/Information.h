#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

#include "updater/Json.h"

namespace Tarn {

class Information;

// A record held in a property value; null stands for none.
using InformationRef = std::shared_ptr<Information>;

// A dictionary held in a property value: keys[i] maps to values[i].
struct Dictionary {
    QVariantList keys;
    QVariantList values;
    friend bool operator==(const Dictionary&, const Dictionary&) = default;
};

// One property of a record class as cloning walks it.
struct RecordProperty {
    QString name;
    bool computed = false;                             // read and written through accessors, else stored
    bool shared = false;                               // one value for the whole class
    std::function<QVariant(const Information&)> read;  // empty: cannot be read
    std::function<void(Information&, const QVariant&)> write;  // empty: cannot be written
};

// Common base of the update and binary entries: the validity test, cloning
// and the JSON writer over the entry's Qt properties.
//
// Every record class lists its properties (PropertyList) and declares a
// public Q_INVOKABLE cloning constructor taking a Tarn::Information*, which
// runs CloneFrom; nested records are cloned through it.
class Information : public QObject {
    Q_OBJECT

public:
    // Runs the entry's validity test and keeps its reason.
    bool IsValid();
    // The reason left by the last IsValid() (empty before the first).
    virtual QString InvalidReason() const { return mInvalidReason; }

    // One member per readable and writable property of a plain type, in the
    // class's property order.
    virtual JSONItem ConvertToJSON() const;

    // The properties of this record's class: the base's first, then each
    // class's own, sorted by name without regard to case.
    virtual std::vector<RecordProperty> PropertyList() const;

protected:
    Information() = default;
    // The body of every cloning constructor: makes this entry a copy of
    // source, which must be of this very class (else TarnException "Must
    // clone from like types"). Computed properties are copied first, then
    // stored ones; each one that can be read and written and is not shared
    // goes through CloneValue. A missing source raises NilObjectException.
    void CloneFrom(const Information* source);
    // Answers true, after setting reason, when the entry is invalid.
    virtual bool IsInvalid(QString& /*reason*/) { return false; }
    // Appends own (sorted here) to the inherited list.
    static std::vector<RecordProperty> Extended(std::vector<RecordProperty> inherited,
                                                std::vector<RecordProperty> own);

private:
    // A copy of value that shares nothing with it: records through their
    // cloning constructor, pictures redrawn, dictionaries key by key; other
    // objects and arrays are refused.
    static QVariant CloneValue(const QVariant& value);

    QString mInvalidReason;
};

// Copies the members of a JSON object into the target's writable
// properties of the same names (letter case included). Objects, arrays and
// nulls are skipped, and so is a value whose kind does not fit the
// property (a text for a Boolean).
void JSONToProperties(const JSONItem& data, QObject* target);

// True for one plain file or folder name: not empty, not "." or "..", and
// free of "/", "\" and NUL.
bool IsPlainPathSegment(const QString& name);

}  // namespace Tarn

Q_DECLARE_METATYPE(Tarn::InformationRef)
Q_DECLARE_METATYPE(Tarn::Dictionary)

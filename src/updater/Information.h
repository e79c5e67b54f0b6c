#pragma once

#include <QObject>
#include <QString>

#include "updater/Json.h"

namespace Tarn {

// Common base of the update and binary entries: the validity test and the
// JSON writer over the entry's Qt properties.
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

    // Makes this entry a copy of source, which must be of this very class
    // (else TarnException "Must clone from like types"): every property that
    // can be read and written is copied, pictures as new pictures.
    void CloneFrom(const Information& source);

protected:
    Information() = default;
    // Answers true, after setting reason, when the entry is invalid.
    virtual bool IsInvalid(QString& /*reason*/) { return false; }

private:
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

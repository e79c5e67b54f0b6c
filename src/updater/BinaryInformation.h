#pragma once

#include <QString>

#include "updater/Information.h"

namespace Tarn {

// One downloadable build of an update: the archive's address, its MD5
// digest and the name of the new executable inside it.
class BinaryInformation : public Information {
    Q_OBJECT
    // Property order is the order ConvertToJSON() writes.
    Q_PROPERTY(QString ExecutableName MEMBER ExecutableName)
    Q_PROPERTY(QString Hash MEMBER Hash)
    Q_PROPERTY(QString URL MEMBER URL)
    Q_PROPERTY(QString FileName READ FileName)

public:
    explicit BinaryInformation(bool executableNameRequired);
    // Raises std::invalid_argument when data is not an object.
    BinaryInformation(bool executableNameRequired, const JSONItem& data);
    // The cloning constructor: a copy of source, which must be a binary entry.
    Q_INVOKABLE explicit BinaryInformation(Tarn::Information* source);

    QString URL;
    QString Hash;
    QString ExecutableName;

    // The last segment of URL, percent-decoded, as the download's local
    // name; "update.zip" when that is not one plain file name.
    QString FileName() const;
    // "Hash", "URL", and "ExecutableName" only when it is not empty.
    JSONItem ToJSON() const;
    // True when Hash is 32 hexadecimal digits.
    bool HasWellFormedHash() const;

    bool IsExecutableNameRequired() const { return IsExecutableNameRequired_; }
    std::vector<RecordProperty> PropertyList() const override;

protected:
    bool IsInvalid(QString& reason) override;

private:
    bool IsExecutableNameRequired_ = true;
};

}  // namespace Tarn

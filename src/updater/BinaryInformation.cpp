/*
 * Keeps the details of one downloadable build, fills them from JSON or from another entry, and
 * checks them before use. PropertyList describes the fields as named getters and setters, so that
 * the shared record code can read and write them without knowing this class. The download's file
 * name is not stored but worked out from the address on each call. Names that become paths on disk
 * must pass IsPlainPathSegment, whether they come from the address or from the entry itself.
 */
#include "updater/BinaryInformation.h"

#include <QRegularExpression>
#include <QUrl>
#include <stdexcept>

#include "updater/TarnLocale.h"

namespace Tarn {

BinaryInformation::BinaryInformation(bool executableNameRequired)
    : IsExecutableNameRequired_(executableNameRequired) {}

BinaryInformation::BinaryInformation(bool executableNameRequired, const JSONItem& data)
    : BinaryInformation(executableNameRequired) {
    // Checked before any property is set; the exception leaves the constructor, so no half-filled
    // entry comes out of it.
    if (!data.is_object()) throw std::invalid_argument("a binary entry must be a JSON object");
    JSONToProperties(data, this);
}

BinaryInformation::BinaryInformation(Information* source) : BinaryInformation(true) { CloneFrom(source); }

// Builds the list anew on each call. The getters and setters cast the record to BinaryInformation
// without a check, so they may only be used on records of this class.
std::vector<RecordProperty> BinaryInformation::PropertyList() const {
    auto self = [](const Information& record) -> const BinaryInformation& {
        return static_cast<const BinaryInformation&>(record);
    };
    // Makes the getter and setter for one text member. The name starts out empty and is filled in
    // below for each of the three.
    auto text = [self](QString BinaryInformation::*member) {
        return RecordProperty{
            QString(), false, false,
            [self, member](const Information& record) { return QVariant(self(record).*member); },
            [member](Information& record, const QVariant& value) {
                static_cast<BinaryInformation&>(record).*member = value.toString();
            }};
    };
    RecordProperty executableName = text(&BinaryInformation::ExecutableName);
    executableName.name = QStringLiteral("ExecutableName");
    RecordProperty hash = text(&BinaryInformation::Hash);
    hash.name = QStringLiteral("Hash");
    RecordProperty url = text(&BinaryInformation::URL);
    url.name = QStringLiteral("URL");
    return Extended(
        Information::PropertyList(),
        {executableName,
         hash,
         url,
         {QStringLiteral("FileName"), true, false,
          [self](const Information& record) { return QVariant(self(record).FileName()); }, nullptr},
         {QStringLiteral("IsExecutableNameRequired"), false, false,
          [self](const Information& record) { return QVariant(self(record).IsExecutableNameRequired_); },
          [](Information& record, const QVariant& value) {
              static_cast<BinaryInformation&>(record).IsExecutableNameRequired_ = value.toBool();
          }}});
}

QString BinaryInformation::FileName() const {
    if (URL.isEmpty()) return {};
    const QString lastField = URL.section(QLatin1Char('/'), -1);
    // Decoding comes before the check, because an encoded slash shows up only afterwards: "..%2Fx"
    // turns into "../x". An ordinary address ending in "App%20v2.zip" gives "App v2.zip".
    const QString name = QUrl::fromPercentEncoding(lastField.toUtf8());
    // The name becomes a path on disk: nothing from outside may climb or nest.
    return IsPlainPathSegment(name) ? name : QStringLiteral("update.zip");
}

// The file name is left out because it follows from URL, and the flag for a required executable
// name is left out too.
JSONItem BinaryInformation::ToJSON() const {
    JSONItem json = JSONItem::object();
    json["Hash"] = ToStd(Hash);
    json["URL"] = ToStd(URL);
    if (!ExecutableName.isEmpty()) json["ExecutableName"] = ToStd(ExecutableName);
    return json;
}

// The anchors hold the match to the whole text, so 31 or 33 digits fail; spaces around the digest
// are ignored. IsInvalid does not call this, so a caller that needs the digest's form must ask for
// it separately.
bool BinaryInformation::HasWellFormedHash() const {
    static const QRegularExpression md5Hex(QStringLiteral("\\A[0-9A-Fa-f]{32}\\z"));
    return md5Hex.match(Hash.trimmed()).hasMatch();
}

// Stops at the first problem and puts it in reason; when the entry is valid, reason keeps what it
// held. Text made of spaces alone counts as missing.
bool BinaryInformation::IsInvalid(QString& reason) {
    if (Hash.trimmed().isEmpty()) {
        reason = Texts::kMissingReason() + QStringLiteral(" Hash");
        return true;
    }
    if (URL.trimmed().isEmpty()) {
        reason = Texts::kMissingReason() + QStringLiteral(" URL");
        return true;
    }
    // The flag decides only whether the name may be missing; a name that is given is checked below
    // in either case.
    if (IsExecutableNameRequired_ && ExecutableName.trimmed().isEmpty()) {
        reason = Texts::kMissingReason() + QStringLiteral(" Executable Name");
        return true;
    }
    // The name is joined to the unpack folder: it must stay one plain name.
    if (!ExecutableName.isEmpty() && !IsPlainPathSegment(ExecutableName)) {
        reason = QStringLiteral("Executable Name is not a plain file name");
        return true;
    }
    return false;
}

}  // namespace Tarn

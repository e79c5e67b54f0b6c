/*
 * Turns one entry of the update description into an object, checks it and writes it back to JSON,
 * and fetches its notes page and picture on demand. Reading the notes or picture for display
 * returns at once with what is there; the same read may start a fetch, whose result is announced
 * by a signal. Two file-level pointers name the entry now fetching notes and the one fetching a
 * picture, so starting one entry stops another. Nothing is fetched until AllowFetches() has been
 * called. Binaries are kept in a map by their JSON member name, apart from the Qt properties.
 */
#include "updater/UpdateInformation.h"

#include <QMetaProperty>
#include <QRegularExpression>
#include <QUrl>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "kits/NetworkPolicy.h"
#include "kits/PageText.h"
#include "updater/HTTPSocketAsync.h"
#include "updater/TarnLocale.h"
#include "updater/Versions.h"

namespace Tarn {
namespace {

// Matches only at the very start of the notes. The branch reset (?| gives both forms the same
// group 1, so the caller needs no test for which one matched. A bare address must be followed by a
// line break, so notes made of an address alone do not match; the HTML comment form needs no
// break. Group 2 takes the remaining text.
const QRegularExpression& notesAddressPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A\x20*(?|(?:(http[^\s]+)\x20*\R)|(?:<!--\s*(http[^\s]*)\s*-->))([\s\S]*))"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& versionFormPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A\d+(\.\d+){0,2}(?:[dab]\d+|\x20\(\d+\))?\z)"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString defaultNotes() {
    static const QString text =
        QStringLiteral("<b>") + Texts::kNoUpdateInfoMessage() + QStringLiteral("</b>");
    return text;
}

QString platformWord(const QString& binaryName) {
    if (binaryName.startsWith(QLatin1String("Mac"))) return QStringLiteral("Mac");
    if (binaryName.startsWith(QLatin1String("Win"))) return QStringLiteral("Windows");
    return QStringLiteral("Linux");
}

// The bitness of this running build, taken from its pointer size, not that of the operating
// system.
constexpr bool kSixtyFourBit = sizeof(void*) == 8;

// The entries whose notes and picture are being fetched (main thread only).
UpdateInformation* entryFetchingNotes = nullptr;
UpdateInformation* entryFetchingImage = nullptr;

}  // namespace

UpdateInformation::UpdateInformation() = default;

UpdateInformation::UpdateInformation(const JSONItem& data) {
    JSONToProperties(data, this);
    // Binaries are not Qt properties, so they are read here by member name. A name missing from
    // the data gets no map entry, and the lookups then return null.
    for (const QString& name : BinaryNames()) {
        const auto member = data.find(ToStd(name));
        if (member == data.end()) continue;
        mBinaries[name] = std::make_shared<BinaryInformation>(BinaryNeedsExecutableName(name), *member);
    }
}

UpdateInformation::UpdateInformation(Information* source) { CloneFrom(source); }

std::vector<RecordProperty> UpdateInformation::PropertyList() const {
    using Self = UpdateInformation;
    // Read-only views are listed too; cloning neither reads nor writes them.
    auto view = [](const char* name, std::function<QVariant(Self&)> read) {
        // The cast is needed because readers such as Image() and DisplayReleaseNotes() are not
        // const: once fetches are allowed, reading these views can start a transfer.
        return RecordProperty{QString::fromLatin1(name), true, false,
                              [read](const Information& record) {
                                  return read(const_cast<Self&>(static_cast<const Self&>(record)));
                              },
                              nullptr};
    };
    // Builds the reader and writer from a member pointer. The value type is deduced from the
    // member, so a variant that cannot be converted to it writes a default value.
    auto stored = [](const char* name, auto member) {
        using Value = std::remove_cvref_t<decltype(std::declval<Self&>().*member)>;
        return RecordProperty{QString::fromLatin1(name), false, false,
                              [member](const Information& record) {
                                  return QVariant::fromValue(static_cast<const Self&>(record).*member);
                              },
                              [member](Information& record, const QVariant& value) {
                                  static_cast<Self&>(record).*member = value.value<Value>();
                              }};
    };
    auto binary = [](const std::shared_ptr<BinaryInformation>& entry) {
        return QVariant::fromValue(InformationRef(entry));
    };
    return Extended(
        Information::PropertyList(),
        {stored("AppName", &Self::AppName),
         view("DisplayReleaseNotes", [](Self& record) { return QVariant(record.DisplayReleaseNotes()); }),
         view("Image", [](Self& record) { return QVariant(record.Image()); }),
         stored("ImageScale", &Self::ImageScale),
         {QStringLiteral("ImageSocket"), false, false,
          [](const Information& record) {
              return QVariant::fromValue(static_cast<QObject*>(static_cast<const Self&>(record).ImageSocket));
          },
          [](Information& record, const QVariant& value) {
              static_cast<Self&>(record).ImageSocket =
                  qobject_cast<HTTPSocketAsync*>(value.value<QObject*>());
          }},
         stored("ImageURL", &Self::ImageURL),
         {QStringLiteral("mBinaries"), false, false,
          [binary](const Information& record) {
              // Keys and values are parallel lists: the name at position i belongs to the binary
              // at position i.
              Dictionary binaries;
              for (const auto& [name, entry] : static_cast<const Self&>(record).mBinaries) {
                  binaries.keys << name;
                  binaries.values << binary(entry);
              }
              return QVariant::fromValue(binaries);
          },
          [](Information& record, const QVariant& value) {
              const auto binaries = value.value<Dictionary>();
              auto& own = static_cast<Self&>(record).mBinaries;
              own.clear();
              // Stops at the shorter list, so a key without a value is dropped. A value that is no
              // BinaryInformation is stored as null, which the lookups report just like a missing
              // name.
              for (qsizetype i = 0; i < binaries.keys.size() && i < binaries.values.size(); ++i) {
                  own[binaries.keys[i].toString()] = std::dynamic_pointer_cast<BinaryInformation>(
                      binaries.values[i].value<InformationRef>());
              }
          }},
         stored("mImage", &Self::mImage),
         stored("MinimumRequiredVersion", &Self::MinimumRequiredVersion),
         stored("mReleaseNotes", &Self::mReleaseNotes),
         stored("mReleaseNotesFromURL", &Self::mReleaseNotesFromURL),
         view("PlatformBinary32bit", [binary](Self& record) { return binary(record.PlatformBinary32bit()); }),
         view("PlatformBinary64bit", [binary](Self& record) { return binary(record.PlatformBinary64bit()); }),
         view("PlatformBinaryAny", [binary](Self& record) { return binary(record.PlatformBinaryAny()); }),
         view("PlatformBinarySameBitness",
              [binary](Self& record) { return binary(record.PlatformBinarySameBitness()); }),
         {QStringLiteral("ReleaseNotes"), true, false,
          [](const Information& record) { return QVariant(static_cast<const Self&>(record).ReleaseNotes()); },
          [](Information& record, const QVariant& value) {
              // Goes through the setter so that the address is searched for again and the fetch
              // state starts over; writing the field alone would leave both stale.
              static_cast<Self&>(record).SetReleaseNotes(value.toString());
          }},
         view("ReleaseNotesFromURL", [](Self& record) { return QVariant(record.ReleaseNotesFromURL()); }),
         {QStringLiteral("ReleaseNotesSocket"), false, false,
          [](const Information& record) {
              return QVariant::fromValue(
                  static_cast<QObject*>(static_cast<const Self&>(record).ReleaseNotesSocket));
          },
          [](Information& record, const QVariant& value) {
              static_cast<Self&>(record).ReleaseNotesSocket =
                  qobject_cast<HTTPSocketAsync*>(value.value<QObject*>());
          }},
         stored("RequiresPayment", &Self::RequiresPayment),
         view("StageCode", [](Self& record) { return QVariant(record.StageCode()); }),
         view("ToJSON",
              [](Self& record) { return QVariant(QString::fromStdString(record.ToJSON().dump())); }),
         stored("UseTransparency", &Self::UseTransparency),
         stored("Version", &Self::Version),
         view("VersionAsDouble", [](Self& record) { return QVariant(record.VersionAsDouble()); })});
}

UpdateInformation::~UpdateInformation() {
    // The shared pointers must not outlive this entry, as the next entry to start a fetch calls a
    // method through them. The sockets are made without a parent, so they are deleted here.
    if (entryFetchingNotes == this) entryFetchingNotes = nullptr;
    if (entryFetchingImage == this) entryFetchingImage = nullptr;
    delete ImageSocket;
    delete ReleaseNotesSocket;
}

void UpdateInformation::SetReleaseNotes(const QString& notes) {
    mReleaseNotes = notes;
    // Text fetched for the old notes must go, because DisplayReleaseNotes() prefers it to the
    // inline notes.
    mReleaseNotesFromURL.clear();
    notesAddress_.clear();
    const QRegularExpressionMatch match = notesAddressPattern().match(notes);
    if (match.hasMatch()) notesAddress_ = match.captured(1).trimmed();
    mReleaseNotes = notes.trimmed().isEmpty() ? defaultNotes() : notes;
    // New notes: the next showing fetches their address.
    stopNotesFetch();
    // stopNotesFetch() resets only a running fetch. One that is already Done has to be reset here,
    // or the new address would never be fetched. The order matters too: with the state reset
    // first, a running transfer would not be disconnected.
    notesFetch_ = Fetch::NotStarted;
}

// Does not wait for the fetch: the inline notes are returned until the page has arrived, and
// ReleaseNotesReceived tells a listener to read again.
QString UpdateInformation::DisplayReleaseNotes() {
    if (fetchesAllowed_ && notesFetch_ == Fetch::NotStarted) startNotesFetch();
    return mReleaseNotesFromURL.isEmpty() ? mReleaseNotes : mReleaseNotesFromURL;
}

void UpdateInformation::AllowFetches() { fetchesAllowed_ = true; }

void UpdateInformation::startNotesFetch() {
    // Leaves the state at NotStarted, so a later read tests the address again.
    if (notesAddress_.isEmpty() || !kits::addressAllowed(QUrl(notesAddress_))) return;
    // The entry stopped here goes back to NotStarted, not Done, so it can fetch again when its
    // notes are next read.
    if (entryFetchingNotes != nullptr && entryFetchingNotes != this) entryFetchingNotes->stopNotesFetch();
    entryFetchingNotes = this;
    // Set before Get(), so that an end reported from within that call would not be overwritten
    // with Running.
    notesFetch_ = Fetch::Running;
    // Made once and reused for later fetches. Connecting inside this block keeps each handler to a
    // single call per reply.
    if (ReleaseNotesSocket == nullptr) {
        ReleaseNotesSocket = new HTTPSocketAsync;
        ReleaseNotesSocket->SetLargestReplyBytes(kLargestNotesBytes);
        connect(ReleaseNotesSocket, &HTTPSocketAsync::PageReceived, this,
                &UpdateInformation::ReleaseNotesSocket_PageReceived);
        // A failed fetch is not tried again; the inline notes stay.
        connect(ReleaseNotesSocket, &HTTPSocketAsync::Error, this, [this] { notesFetchEnded(); });
    }
    ReleaseNotesSocket->Get(notesAddress_);
}

void UpdateInformation::stopNotesFetch() {
    // Clears the shared pointer only when it names this entry; another entry's running fetch must
    // stay registered.
    if (entryFetchingNotes == this) entryFetchingNotes = nullptr;
    if (notesFetch_ != Fetch::Running) return;
    // Fetched again when these notes are shown again.
    ReleaseNotesSocket->Disconnect();
    notesFetch_ = Fetch::NotStarted;
}

// Done, unlike NotStarted, keeps later reads from fetching again. For the notes, only
// SetReleaseNotes() undoes it.
void UpdateInformation::notesFetchEnded() {
    notesFetch_ = Fetch::Done;
    if (entryFetchingNotes == this) entryFetchingNotes = nullptr;
}

void UpdateInformation::ReleaseNotesSocket_PageReceived(const QString&, int httpStatus,
                                                        const QByteArray& content,
                                                        const QString& contentType) {
    // Recorded before the tests below, so a missing or blank page also counts as the one try and
    // the inline notes stay on show.
    notesFetchEnded();
    if (httpStatus == 404 || content.trimmed().isEmpty()) return;
    const QString text = kits::decodePage(content, contentType);
    // Bytes that were not blank can still decode to blank text, which must not replace the inline
    // notes.
    if (text.trimmed().isEmpty()) return;
    // Stored before the signal, so a listener that calls DisplayReleaseNotes() gets the fetched
    // page.
    mReleaseNotesFromURL = text;
    emit ReleaseNotesReceived(this);
}

// Returns the picture held now, which is null on the read that starts the fetch; ImageReceived
// announces the reply. A blank or disallowed address leaves the state at NotStarted, so the next
// read tests it again.
QImage UpdateInformation::Image() {
    if (!mImage.isNull() || !fetchesAllowed_ || imageFetch_ != Fetch::NotStarted) return mImage;
    const QString address = ImageURL.trimmed();
    if (address.isEmpty() || !kits::addressAllowed(QUrl(address))) return mImage;
    // One fetch per entry: a reply that is no picture is not asked for again.
    if (entryFetchingImage != nullptr && entryFetchingImage != this) entryFetchingImage->stopImageFetch();
    entryFetchingImage = this;
    imageFetch_ = Fetch::Running;
    if (ImageSocket == nullptr) {
        ImageSocket = new HTTPSocketAsync;
        ImageSocket->SetLargestReplyBytes(kLargestPictureBytes);
        connect(ImageSocket, &HTTPSocketAsync::PageReceived, this,
                &UpdateInformation::ImageSocket_PageReceived);
        connect(ImageSocket, &HTTPSocketAsync::Error, this, [this] { imageFetchEnded(); });
    }
    ImageSocket->Get(address);
    return mImage;
}

// Works as stopNotesFetch() does: a fetch cut short may start again on a later read, while a
// finished one stays finished.
void UpdateInformation::stopImageFetch() {
    if (entryFetchingImage == this) entryFetchingImage = nullptr;
    if (imageFetch_ != Fetch::Running) return;
    ImageSocket->Disconnect();
    imageFetch_ = Fetch::NotStarted;
}

void UpdateInformation::imageFetchEnded() {
    imageFetch_ = Fetch::Done;
    if (entryFetchingImage == this) entryFetchingImage = nullptr;
}

void UpdateInformation::ImageSocket_PageReceived(const QString&, int httpStatus, const QByteArray& content) {
    imageFetchEnded();
    if (httpStatus == 404 || content.isEmpty()) return;
    // Data that is no readable picture gives a null image, and the signal is still sent, so a
    // listener must test for null.
    mImage = QImage::fromData(content);
    emit ImageReceived(this);
}

// Looks up without inserting, unlike operator[], so asking for an absent binary does not add an
// empty entry to the map.
std::shared_ptr<BinaryInformation> UpdateInformation::binaryNamed(const QString& name) const {
    const auto found = mBinaries.find(name);
    return found == mBinaries.end() ? nullptr : found->second;
}

std::shared_ptr<BinaryInformation> UpdateInformation::PlatformBinary32bit() {
    return binaryNamed(QStringLiteral("LinuxBinary"));
}

std::shared_ptr<BinaryInformation> UpdateInformation::PlatformBinary64bit() {
    return binaryNamed(QStringLiteral("LinuxBinary64bit"));
}

// Prefers the 64-bit binary and falls back to the 32-bit one; null only when neither is there.
std::shared_ptr<BinaryInformation> UpdateInformation::PlatformBinaryAny() {
    if (auto binary = PlatformBinary64bit()) return binary;
    return PlatformBinary32bit();
}

// Has no fallback: null when the binary of this build's own bitness is missing, even if the other
// one exists.
std::shared_ptr<BinaryInformation> UpdateInformation::PlatformBinarySameBitness() {
    return kSixtyFourBit ? PlatformBinary64bit() : PlatformBinary32bit();
}

// A higher code is nearer to a final release: 1.2d4 gives 0, 1.2a4 gives 1, 1.2b4 gives 2, and
// 1.3.4 (232), with no stage letter, gives 3. The first d, a or b anywhere in the text decides, so
// the result is meaningful only for versions in the form IsInvalid() demands.
qint64 UpdateInformation::StageCode() const {
    static const QRegularExpression stageLetter(QStringLiteral("[dab]"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = stageLetter.match(Version);
    if (!match.hasMatch()) return 3;
    switch (match.captured(0).toLower().at(0).unicode()) {
        case 'd':
            return 0;
        case 'a':
            return 1;
        default:
            return 2;
    }
}

double UpdateInformation::VersionAsDouble() const { return VersionToDouble(Version); }

// Stops at the first failed test and sets reason only then; on false it is left as it was.
bool UpdateInformation::IsInvalid(QString& reason) {
    if (!versionFormPattern().match(Version).hasMatch()) {
        reason = Texts::kVersionMustBeInFormReason() +
                 QStringLiteral(": 1, 1.2, 1.2.3, 1.2d4, 1.2a4, 1.2b4, 1.2.4b4, 1.3.4 (232), etc.");
        return true;
    }
    if (AppName.trimmed().isEmpty()) {
        reason = Texts::kMissingAppNameReason();
        return true;
    }
    // The update window names a folder after the application.
    if (!IsPlainPathSegment(AppName)) {
        reason = QStringLiteral("App name is not a plain folder name");
        return true;
    }
    for (const QString& name : BinaryNames()) {
        const auto binary = binaryNamed(name);
        // An absent binary is no error, so an entry without any binaries passes.
        if (binary && !binary->IsValid()) {
            // The 32-bit and 64-bit members of a platform give the same word: WindowsBinary and
            // WindowsBinary64bit both report as Windows.
            reason = platformWord(name) + QLatin1Char(' ') + Texts::kBinaryInfoInvalidReason() +
                     QStringLiteral(": ") + binary->InvalidReason();
            return true;
        }
    }
    return false;
}

JSONItem UpdateInformation::ConvertToJSON() const {
    JSONItem json = Information::ConvertToJSON();
    // Only the names in BinaryNames() are written. A binary added through FetchBinary() under
    // another name stays in the map but does not reach the JSON.
    for (const QString& name : BinaryNames()) {
        if (const auto binary = binaryNamed(name)) json[ToStd(name)] = binary->ToJSON();
    }
    return json;
}

// These are the JSON member names used for reading, checking and writing alike, so renaming one
// makes existing descriptions lose that binary.
QStringList UpdateInformation::BinaryNames() {
    return {QStringLiteral("MacBinary"), QStringLiteral("WindowsBinary"), QStringLiteral("LinuxBinary"),
            QStringLiteral("WindowsBinary64bit"), QStringLiteral("LinuxBinary64bit")};
}

bool UpdateInformation::BinaryNeedsExecutableName(const QString& name) {
    return !name.startsWith(QLatin1String("Mac"));
}

// Returns the existing binary or makes one, so it never returns null. Use the platform lookups to
// ask without creating.
std::shared_ptr<BinaryInformation> UpdateInformation::FetchBinary(const QString& name) {
    auto& binary = mBinaries[name];
    if (!binary) binary = std::make_shared<BinaryInformation>(BinaryNeedsExecutableName(name));
    return binary;
}

void UpdateInformation::RemoveBinary(const QString& name) { mBinaries.erase(name); }

// Reaches Qt properties only, under their exact names; binaries and the fetched text are not among
// them. An unknown name throws instead of giving an empty variant.
QVariant UpdateInformation::GetByName(const QString& name) const {
    const int index = metaObject()->indexOfProperty(name.toUtf8().constData());
    if (index < 0) throw std::out_of_range("no property named " + name.toStdString());
    return metaObject()->property(index).read(this);
}

void UpdateInformation::SetByName(const QString& name, const QVariant& value) {
    const int index = metaObject()->indexOfProperty(name.toUtf8().constData());
    if (index < 0) throw std::out_of_range("no property named " + name.toStdString());
    const QMetaProperty property = metaObject()->property(index);
    if (!property.isWritable()) throw std::logic_error("property " + name.toStdString() + " is read only");
    // The text yes, in any letter case, becomes true for a bool property; for a QString property
    // it stays text. Other values are left to Qt's own conversion.
    const bool yes = value.metaType().id() == QMetaType::QString &&
                     value.toString().compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    // Writing ReleaseNotes here runs SetReleaseNotes(), with its address search and fetch reset.
    property.write(this, property.typeId() == QMetaType::Bool && yes ? QVariant(true) : value);
}

}  // namespace Tarn

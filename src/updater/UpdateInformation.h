#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>

#include "updater/BinaryInformation.h"
#include "updater/Information.h"

namespace Tarn {

class HTTPSocketAsync;

// One entry of the signed update description: one released version with
// its notes, picture and one binary entry per platform and bitness.
class UpdateInformation : public Information {
    Q_OBJECT
    // Property order is the order ConvertToJSON() writes.
    Q_PROPERTY(QString AppName MEMBER AppName)
    Q_PROPERTY(qint64 ImageScale MEMBER ImageScale)
    Q_PROPERTY(QString ImageURL MEMBER ImageURL)
    Q_PROPERTY(QString MinimumRequiredVersion MEMBER MinimumRequiredVersion)
    Q_PROPERTY(QString ReleaseNotes READ ReleaseNotes WRITE SetReleaseNotes)
    Q_PROPERTY(bool RequiresPayment MEMBER RequiresPayment)
    Q_PROPERTY(bool UseTransparency MEMBER UseTransparency)
    Q_PROPERTY(QString Version MEMBER Version)

public:
    // Largest notes page and picture taken from the network.
    static constexpr qint64 kLargestNotesBytes = 1024 * 1024;
    static constexpr qint64 kLargestPictureBytes = 8 * 1024 * 1024;

    UpdateInformation();
    // Reads one entry object; raises on a binary member that is not an object.
    explicit UpdateInformation(const JSONItem& data);
    // The cloning constructor: a copy of source, which must be an update entry.
    Q_INVOKABLE explicit UpdateInformation(Tarn::Information* source);
    ~UpdateInformation() override;

    QString AppName;
    qint64 ImageScale = 1;
    QString ImageURL;
    QString MinimumRequiredVersion;
    bool RequiresPayment = false;
    bool UseTransparency = true;
    QString Version;

    QString ReleaseNotes() const { return mReleaseNotes; }
    // Keeps the notes; an address on their first line (bare, or inside an
    // HTML comment) is fetched when the notes are first shown.
    void SetReleaseNotes(const QString& notes);
    // The notes to show. Once fetches are allowed, the first read starts the
    // fetch of the notes' address, and ends that of any other entry whose
    // notes are no longer on show: a list of thousands of entries never
    // fetches more than one page of notes at a time.
    QString DisplayReleaseNotes();
    QString ReleaseNotesFromURL() const { return mReleaseNotesFromURL; }
    // The address found in the notes, empty when none.
    QString ReleaseNotesAddress() const { return notesAddress_; }

    // The fetched picture; null until it has arrived. The first read after
    // fetches are allowed starts the one fetch, ending that of any other
    // entry as the notes do.
    QImage Image();

    // Entries are made before the selection decides which apply; only the
    // kept ones fetch their notes and picture, when they are shown.
    void AllowFetches();

    std::shared_ptr<BinaryInformation> PlatformBinary32bit();
    std::shared_ptr<BinaryInformation> PlatformBinary64bit();
    std::shared_ptr<BinaryInformation> PlatformBinaryAny();
    std::shared_ptr<BinaryInformation> PlatformBinarySameBitness();

    qint64 StageCode() const;
    double VersionAsDouble() const;
    JSONItem ConvertToJSON() const override;
    std::vector<RecordProperty> PropertyList() const override;
    JSONItem ToJSON() const { return ConvertToJSON(); }

    std::map<QString, std::shared_ptr<BinaryInformation>>& Binaries() { return mBinaries; }
    static QStringList BinaryNames();
    static bool BinaryNeedsExecutableName(const QString& name);
    std::shared_ptr<BinaryInformation> FetchBinary(const QString& name);
    void RemoveBinary(const QString& name);

    QVariant GetByName(const QString& name) const;
    void SetByName(const QString& name, const QVariant& value);

signals:
    void ImageReceived(Tarn::UpdateInformation* sender);
    void ReleaseNotesReceived(Tarn::UpdateInformation* sender);

protected:
    bool IsInvalid(QString& reason) override;

private:
    enum class Fetch { NotStarted, Running, Done };
    void startNotesFetch();
    void stopNotesFetch();
    void stopImageFetch();
    void notesFetchEnded();
    void imageFetchEnded();
    void ImageSocket_PageReceived(const QString& url, int httpStatus, const QByteArray& content);
    void ReleaseNotesSocket_PageReceived(const QString& url, int httpStatus, const QByteArray& content,
                                         const QString& contentType);
    std::shared_ptr<BinaryInformation> binaryNamed(const QString& name) const;

    std::map<QString, std::shared_ptr<BinaryInformation>> mBinaries;
    QImage mImage;
    QString mReleaseNotes;
    QString mReleaseNotesFromURL;
    QString notesAddress_;
    bool fetchesAllowed_ = false;
    Fetch notesFetch_ = Fetch::NotStarted;
    Fetch imageFetch_ = Fetch::NotStarted;
    HTTPSocketAsync* ImageSocket = nullptr;
    HTTPSocketAsync* ReleaseNotesSocket = nullptr;
};

}  // namespace Tarn

/*
 * Turns what a page reading needs and yields into bytes and back, for the two ends of a pipe. The
 * encode functions put the build mark first and then the fields in a fixed order; their decode
 * counterparts check the mark, read the same order and give nothing unless the content fits
 * exactly. Around such content, frame() sets a length and a kind, and takeFrame() cuts whole
 * messages off the front of a growing buffer. Whoever changes a field here has to change its
 * writer and its reader together, as the stream carries no field names.
 */
#include "ui/widgets/PageReaderWire.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace ui::reader_wire {
namespace {

// Both ends are built together, but an update or a hand may leave a reader
// of another wire beside the program, which writes what this one would
// read otherwise: the mark tells it.
constexpr quint64 kBuild = QUORVANE_READER_BUILD;
constexpr int kHeaderBytes = 5;

// The stream takes the width of a number from its C++ type, so the sizes are cast to qint64 to
// take eight bytes each. The reading operator takes them through locals of that type for the same
// reason.
QDataStream& operator<<(QDataStream& out, const ReaderLimits& limits) {
    return out << limits.longestParseMs << qint64(limits.longestText) << limits.mostElements
               << limits.deepestElements << limits.deepestTables << limits.widestSpan << limits.mostTableCells
               << qint64(limits.longestAttribute) << qint64(limits.longestStyle) << limits.mostSelectors
               << limits.mostSelectorWork << qint64(limits.longestStyleSheets);
}

QDataStream& operator>>(QDataStream& in, ReaderLimits& limits) {
    qint64 longestText = 0, longestAttribute = 0, longestStyle = 0, longestSheets = 0;
    in >> limits.longestParseMs >> longestText >> limits.mostElements >> limits.deepestElements >>
        limits.deepestTables >> limits.widestSpan >> limits.mostTableCells >> longestAttribute >>
        longestStyle >> limits.mostSelectors >> limits.mostSelectorWork >> longestSheets;
    limits.longestText = longestText;
    limits.longestAttribute = longestAttribute;
    limits.longestStyle = longestStyle;
    limits.longestStyleSheets = longestSheets;
    return in;
}

// The font travels as its text description, which fromString() turns back into a font.
QDataStream& operator<<(QDataStream& out, const TrialView& view) {
    return out << view.size << view.style << view.font.toString() << view.narrowestWidth << view.textWidth;
}

QDataStream& operator>>(QDataStream& in, TrialView& view) {
    QString font;
    in >> view.size >> view.style >> font >> view.narrowestWidth >> view.textWidth;
    view.font.fromString(font);
    return in;
}

QDataStream& operator<<(QDataStream& out, const ResourcesRead& resources) {
    return out << resources.rules << resources.pictureSizes << resources.missingPictures << resources.notes
               << resources.simplified << resources.logLines;
}

QDataStream& operator>>(QDataStream& in, ResourcesRead& resources) {
    return in >> resources.rules >> resources.pictureSizes >> resources.missingPictures >> resources.notes >>
           resources.simplified >> resources.logLines;
}

// The mark goes out as eight big-endian bytes, QDataStream's default order, which ofThisBuild()
// relies on when it looks at the raw content.
template <typename Write>
QByteArray written(Write write) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kBuild;
    write(out);
    return bytes;
}

// Reads with `read` what `bytes` hold; nothing unless it all read well.
template <typename T, typename Read>
std::optional<T> readOf(const QByteArray& bytes, Read read) {
    QDataStream in(bytes);
    quint64 build = 0;
    in >> build;
    // Tested before the value is read, so fields laid out by another build are not taken for this
    // one's.
    if (build != kBuild) return std::nullopt;
    T value{};
    read(in, value);
    // A read past the end leaves its status on the stream, so the readers passed in need no checks
    // of their own. Bytes left over are refused too: they mean that the two ends disagree on the
    // fields.
    if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
    return value;
}

}  // namespace

// The length counts the content with its mark but not the five header bytes. A budget, for
// example, is 8 bytes of mark and 8 of number: length 16, 21 bytes in all.
QByteArray frame(Kind kind, const QByteArray& content) {
    QByteArray bytes(kHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(content.size()), bytes.data());
    bytes[4] = char(kind);
    return bytes + content;
}

quint64 wireMark() { return kBuild; }

// The size is tested first, since the mark is read straight from memory; content shorter than
// eight bytes counts as another build's.
bool ofThisBuild(const QByteArray& content) {
    return content.size() >= qsizetype(sizeof kBuild) &&
           qFromBigEndian<quint64>(content.constData()) == kBuild;
}

// Nothing comes back both when more bytes are needed and when the length is impossible; only the
// latter sets `broken`. An incomplete message stays in `bytes` untouched, so the caller appends to
// it and asks again.
std::optional<Frame> takeFrame(QByteArray& bytes, bool& broken) {
    if (bytes.size() < kHeaderBytes) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(bytes.constData());
    // Checked before waiting for the content, or a wrong length would have the caller gather up to
    // 4 GB.
    if (length > kLongestFrame) {
        broken = true;
        return std::nullopt;
    }
    if (bytes.size() < kHeaderBytes + qsizetype(length)) return std::nullopt;
    Frame taken{Kind(quint8(bytes[4])), bytes.mid(kHeaderBytes, length)};
    bytes.remove(0, kHeaderBytes + qsizetype(length));
    return taken;
}

// The client sends this without a frame and then closes the pipe, so the end of the data marks the
// end of the start.
QByteArray encode(const ReadingStart& start) {
    return written([&](QDataStream& out) {
        const PageRequest& page = start.page;
        out << page.html << page.base << page.site << page.caFile << page.view << page.limits;
        // The flag tells the decoder whether resources follow or the trial count comes next.
        out << start.resources.has_value();
        if (start.resources) out << *start.resources;
        out << qint32(start.trialsDone) << start.trialNotes;
    });
}

std::optional<ReadingStart> decodeStart(const QByteArray& bytes) {
    return readOf<ReadingStart>(bytes, [](QDataStream& in, ReadingStart& start) {
        PageRequest& page = start.page;
        in >> page.html >> page.base >> page.site >> page.caFile >> page.view >> page.limits;
        bool hasResources = false;
        in >> hasResources;
        if (hasResources) {
            ResourcesRead resources;
            in >> resources;
            start.resources = resources;
        }
        qint32 trialsDone = 0;
        in >> trialsDone >> start.trialNotes;
        start.trialsDone = trialsDone;
    });
}

QByteArray encode(qint64 budgetNs) {
    return written([&](QDataStream& out) { out << budgetNs; });
}

// Only the form is checked here; the client holds the number to its range afterwards.
std::optional<qint64> decodeBudget(const QByteArray& bytes) {
    return readOf<qint64>(bytes, [](QDataStream& in, qint64& budget) { in >> budget; });
}

QByteArray encode(const ResourcesRead& resources) {
    return written([&](QDataStream& out) { out << resources; });
}

std::optional<ResourcesRead> decodeResources(const QByteArray& bytes) {
    return readOf<ResourcesRead>(bytes, [](QDataStream& in, ResourcesRead& resources) { in >> resources; });
}

QByteArray encode(const TrialSize& trial) {
    return written([&](QDataStream& out) {
        out << qint32(trial.trial) << qint32(trial.elements) << qint64(trial.textLength);
    });
}

std::optional<TrialSize> decodeTrial(const QByteArray& bytes) {
    return readOf<TrialSize>(bytes, [](QDataStream& in, TrialSize& trial) {
        qint32 number = 0;
        qint32 elements = 0;
        qint64 textLength = 0;
        in >> number >> elements >> textLength;
        trial = {number, elements, textLength};
    });
}

// The page's resources are not written: the client fills them in from the reader's separate
// message, or from the start it sent.
QByteArray encode(const ReadPage& page) {
    return written([&](QDataStream& out) {
        out << page.document << page.newWindowLinks << page.notes << page.simplified << page.logLines
            << page.budgetNs << page.unsizedPictures << page.picturesWithAlt << page.widthDependent
            << page.notShown;
    });
}

std::optional<ReadPage> decodePage(const QByteArray& bytes) {
    return readOf<ReadPage>(bytes, [](QDataStream& in, ReadPage& page) {
        in >> page.document >> page.newWindowLinks >> page.notes >> page.simplified >> page.logLines >>
            page.budgetNs >> page.unsizedPictures >> page.picturesWithAlt >> page.widthDependent >>
            page.notShown;
    });
}

}  // namespace ui::reader_wire

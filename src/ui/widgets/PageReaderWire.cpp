#include "ui/widgets/PageReaderWire.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace ui::reader_wire {
namespace {

// Both ends are built together; the version only catches a reader left
// from another build beside the program.
constexpr quint32 kVersion = 1;
constexpr int kHeaderBytes = 5;

QDataStream& operator<<(QDataStream& out, const ReaderLimits& limits) {
    return out << limits.longestParseMs << qint64(limits.longestText) << limits.mostElements
               << limits.deepestElements << limits.deepestTables << limits.widestSpan << limits.mostTableCells
               << limits.mostPictures << qint64(limits.longestAttribute) << qint64(limits.longestStyle)
               << qint64(limits.longestUnbrokenRun) << limits.mostSelectors << limits.mostSelectorWork
               << qint64(limits.longestStyleSheets);
}

QDataStream& operator>>(QDataStream& in, ReaderLimits& limits) {
    qint64 longestText = 0, longestAttribute = 0, longestStyle = 0, longestRun = 0, longestSheets = 0;
    in >> limits.longestParseMs >> longestText >> limits.mostElements >> limits.deepestElements >>
        limits.deepestTables >> limits.widestSpan >> limits.mostTableCells >> limits.mostPictures >>
        longestAttribute >> longestStyle >> longestRun >> limits.mostSelectors >> limits.mostSelectorWork >>
        longestSheets;
    limits.longestText = longestText;
    limits.longestAttribute = longestAttribute;
    limits.longestStyle = longestStyle;
    limits.longestUnbrokenRun = longestRun;
    limits.longestStyleSheets = longestSheets;
    return in;
}

QDataStream& operator<<(QDataStream& out, const TrialView& view) {
    return out << view.size << view.style << view.font.toString() << view.narrowestWidth;
}

QDataStream& operator>>(QDataStream& in, TrialView& view) {
    QString font;
    in >> view.size >> view.style >> font >> view.narrowestWidth;
    view.font.fromString(font);
    return in;
}

QDataStream& operator<<(QDataStream& out, const SheetsRead& sheets) {
    return out << sheets.rules << sheets.notes << sheets.simplified << sheets.logLines;
}

QDataStream& operator>>(QDataStream& in, SheetsRead& sheets) {
    return in >> sheets.rules >> sheets.notes >> sheets.simplified >> sheets.logLines;
}

template <typename Write>
QByteArray written(Write write) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kVersion;
    write(out);
    return bytes;
}

// Reads with `read` what `bytes` hold; nothing unless it all read well.
template <typename T, typename Read>
std::optional<T> readOf(const QByteArray& bytes, Read read) {
    QDataStream in(bytes);
    quint32 version = 0;
    in >> version;
    if (version != kVersion) return std::nullopt;
    T value{};
    read(in, value);
    if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
    return value;
}

}  // namespace

QByteArray frame(Kind kind, const QByteArray& content) {
    QByteArray bytes(kHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(content.size()), bytes.data());
    bytes[4] = char(kind);
    return bytes + content;
}

std::optional<Frame> takeFrame(QByteArray& bytes, bool& broken) {
    if (bytes.size() < kHeaderBytes) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(bytes.constData());
    if (length > kLongestFrame) {
        broken = true;
        return std::nullopt;
    }
    if (bytes.size() < kHeaderBytes + qsizetype(length)) return std::nullopt;
    Frame taken{Kind(quint8(bytes[4])), bytes.mid(kHeaderBytes, length)};
    bytes.remove(0, kHeaderBytes + qsizetype(length));
    return taken;
}

QByteArray encode(const ReadingStart& start) {
    return written([&](QDataStream& out) {
        const PageRequest& page = start.page;
        out << page.html << page.base << page.site << page.caFile << page.view << page.limits;
        out << start.sheets.has_value();
        if (start.sheets) out << *start.sheets;
        out << qint32(start.trialsDone) << start.trialNotes;
    });
}

std::optional<ReadingStart> decodeStart(const QByteArray& bytes) {
    return readOf<ReadingStart>(bytes, [](QDataStream& in, ReadingStart& start) {
        PageRequest& page = start.page;
        in >> page.html >> page.base >> page.site >> page.caFile >> page.view >> page.limits;
        bool hasSheets = false;
        in >> hasSheets;
        if (hasSheets) {
            SheetsRead sheets;
            in >> sheets;
            start.sheets = sheets;
        }
        qint32 trialsDone = 0;
        in >> trialsDone >> start.trialNotes;
        start.trialsDone = trialsDone;
    });
}

QByteArray encode(qint64 budgetNs) {
    return written([&](QDataStream& out) { out << budgetNs; });
}

std::optional<qint64> decodeBudget(const QByteArray& bytes) {
    return readOf<qint64>(bytes, [](QDataStream& in, qint64& budget) { in >> budget; });
}

QByteArray encode(const SheetsRead& sheets) {
    return written([&](QDataStream& out) { out << sheets; });
}

std::optional<SheetsRead> decodeSheets(const QByteArray& bytes) {
    return readOf<SheetsRead>(bytes, [](QDataStream& in, SheetsRead& sheets) { in >> sheets; });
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

QByteArray encode(const ReadPage& page) {
    return written([&](QDataStream& out) {
        out << page.document << page.newWindowLinks << page.notes << page.simplified << page.logLines
            << page.budgetNs;
    });
}

std::optional<ReadPage> decodePage(const QByteArray& bytes) {
    return readOf<ReadPage>(bytes, [](QDataStream& in, ReadPage& page) {
        in >> page.document >> page.newWindowLinks >> page.notes >> page.simplified >> page.logLines >>
            page.budgetNs;
    });
}

}  // namespace ui::reader_wire

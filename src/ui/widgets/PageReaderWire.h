#pragma once

#include <QByteArray>
#include <optional>

#include "ui/widgets/PageReading.h"

namespace ui {

// What the program and its page reader process say to each other. The
// program writes one ReadingStart to the reader's input; the reader writes
// messages to its output as it goes, each a frame: its length (4 bytes, big
// endian), its kind (1 byte), then what it carries.
namespace reader_wire {

enum class Kind : quint8 {
    BudgetKnown = 1,
    ResourcesRead = 2,
    TrialStarts = 3,
    PageRead = 4,
};

// A frame's content is never longer: the reader sends none that is (a page
// of 1 MiB of HTML comes to a few megabytes rebuilt; one that would not fit
// is sent as not shown), and the program takes none that is.
constexpr qint64 kLongestFrame = 16LL * 1024 * 1024;

struct Frame {
    Kind kind{};
    QByteArray content;
};

// How a reader ends when it cannot take what the program asked: its
// arguments, or the start it was sent. Readers of every version end so,
// so a reader of another wire that was sent this wire's start is told.
constexpr int kExitArguments = 2;
constexpr int kExitStartNotRead = 3;

QByteArray frame(Kind kind, const QByteArray& content);
// The mark every content starts with: a digest of the wire's own
// definition, the same for every build that speaks this wire.
quint64 wireMark();
// Whether a frame's content was written to this wire (it starts with its
// mark).
bool ofThisBuild(const QByteArray& content);
// Takes the first whole frame off the front of `bytes`; nothing while it
// has not all arrived. A frame past kLongestFrame sets `broken`.
std::optional<Frame> takeFrame(QByteArray& bytes, bool& broken);

QByteArray encode(const ReadingStart& start);
std::optional<ReadingStart> decodeStart(const QByteArray& bytes);

QByteArray encode(qint64 budgetNs);
std::optional<qint64> decodeBudget(const QByteArray& bytes);

QByteArray encode(const ResourcesRead& resources);
std::optional<ResourcesRead> decodeResources(const QByteArray& bytes);

struct TrialSize {
    int trial = 0;
    int elements = 0;
    qsizetype textLength = 0;
};
QByteArray encode(const TrialSize& trial);
std::optional<TrialSize> decodeTrial(const QByteArray& bytes);

QByteArray encode(const ReadPage& page);
std::optional<ReadPage> decodePage(const QByteArray& bytes);

}  // namespace reader_wire

}  // namespace ui

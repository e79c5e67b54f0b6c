#include "ui/widgets/PagePicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/ThreadCpuTime.h"
#include "ui/widgets/PngRows.h"

namespace ui {
namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype kPngSignatureSize = 8;
// Length, type and checksum around each chunk's data.
constexpr qsizetype kChunkFrame = 12;

bool isPngText(const char* type) {
    const QByteArray name(type, 4);
    return name == "tEXt" || name == "zTXt" || name == "iTXt";
}

// The size the page's picture takes, four bytes a pixel as when it is drawn.
qint64 drawnBytes(const QSize& size) { return qint64(size.width()) * size.height() * 4; }

QString tooLarge(const QSize& size) {
    return QStringLiteral("%1 x %2 pixels, more than %3")
        .arg(size.width())
        .arg(size.height())
        .arg(PictureAllowance::kLargestPicturePixels);
}

// The size to decode `declared` at: within largestWidth wide and four
// times that high, its proportions kept.
QSize shownSize(const QSize& declared, int largestWidth) {
    const QSize bounds(largestWidth, largestWidth * 4);
    if (declared.width() <= bounds.width() && declared.height() <= bounds.height()) return declared;
    return declared.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Whether any pixel of `picture` (premultiplied ARGB) lets what is behind
// it show.
bool hasTranslucentPixel(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        if (std::any_of(line, line + picture.width(), [](QRgb pixel) { return qAlpha(pixel) != 255; }))
            return true;
    }
    return false;
}

// In the form the viewer draws without converting, laid out at the size
// the page gives it. An opaque picture is drawn as one: a pixmap would
// otherwise convert it to that, into pixels of its own.
QImage readyToDraw(QImage picture, const QSize& declared) {
    if (picture.width() != declared.width())
        picture.setDevicePixelRatio(qreal(picture.width()) / declared.width());
    if (!picture.hasAlphaChannel()) {
        if (picture.format() != QImage::Format_RGB32) picture.convertTo(QImage::Format_RGB32);
        return picture;
    }
    if (picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (!hasTranslucentPixel(picture)) picture.reinterpretAsFormat(QImage::Format_RGB32);
    return picture;
}

// One decode at a time in the whole process: what a decode holds on its
// way is there once, whichever viewers decode.
std::mutex& processDecoding() {
    static std::mutex decoding;
    return decoding;
}

// The bytes one picture takes from its page's and the process's budgets,
// both or neither, from before it is decoded. They are given back unless
// the picture is kept.
class TakenBytes {
public:
    TakenBytes(PictureAllowance& allowance, qint64 bytes) : allowance_(allowance), bytes_(bytes) {
        if (!allowance_.page().take(bytes_)) {
            refusal_ = QStringLiteral("the page's pictures would take more than %1 bytes")
                           .arg(allowance_.page().total());
        } else if (!allowance_.process()->take(bytes_)) {
            allowance_.page().giveBack(bytes_);
            refusal_ = QStringLiteral("the pictures of all open pages would take more than %1 bytes")
                           .arg(allowance_.process()->total());
        }
    }
    ~TakenBytes() {
        if (!refusal_.isEmpty() || kept_) return;
        allowance_.page().giveBack(bytes_);
        allowance_.process()->giveBack(bytes_);
    }
    TakenBytes(const TakenBytes&) = delete;
    TakenBytes& operator=(const TakenBytes&) = delete;

    // Why they were not taken; "" when they were.
    const QString& refusal() const { return refusal_; }

    // `picture`, holding the bytes: the page's for as long as the page is
    // shown, the process's until the last copy of its pixels is gone.
    QImage keptBy(QImage picture) {
        if (picture.isNull()) return {};
        kept_ = true;
        return holdingProcessBytes(std::move(picture), allowance_.process(), bytes_);
    }

private:
    // The same pixels, whose last copy gives `bytes` back to `budget` as it
    // goes.
    static QImage holdingProcessBytes(QImage picture, std::shared_ptr<PictureBudget> budget, qint64 bytes) {
        struct Held {
            QImage picture;
            std::shared_ptr<PictureBudget> budget;
            qint64 bytes;
            ~Held() { budget->giveBack(bytes); }
        };
        auto* held = new Held{std::move(picture), std::move(budget), bytes};
        QImage& pixels = held->picture;
        QImage sharing(
            pixels.bits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format(),
            [](void* info) { delete static_cast<Held*>(info); }, held);
        sharing.setDevicePixelRatio(pixels.devicePixelRatio());
        return sharing;
    }

    PictureAllowance& allowance_;
    const qint64 bytes_;
    QString refusal_;
    bool kept_ = false;
};

// The picture file as the decoder reads it, ending early once the decode is
// to stop: a decoder that works long on little data (a progressive JPEG of
// many scans) then runs out of it and ends soon after. No QBuffer: the JPEG
// reader would take a QBuffer's data whole, and not through this.
class StoppingSource : public QIODevice {
public:
    StoppingSource(QByteArray bytes, const DecodeStop& stop)
        : bytes_(std::move(bytes)),
          piece_(bytes_.startsWith("\xff\xd8") ? kJpegPieceBytes : bytes_.size()),
          abandoned_(stop.abandoned),
          longestNs_(std::chrono::nanoseconds(stop.longest).count()),
          startedNs_(platform::threadCpuNs()) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }

    const QByteArray& bytes() const { return bytes_; }
    bool abandoned() const { return abandoned_ != nullptr && abandoned_->load(); }
    // On the decoding thread, which made this source and reads from it.
    bool pastTime() const { return platform::threadCpuNs() - startedNs_ > longestNs_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (abandoned() || pastTime()) return 0;
        const qint64 count = std::min({maxSize, piece_, bytes_.size() - pos()});
        std::memcpy(data, bytes_.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // The JPEG reader takes short reads as they come; 4 KB, what it asks
    // for, can hold hundreds of scans, each a pass over the whole picture.
    // Other readers are given all they ask for (the PNG reader cannot take
    // less).
    static constexpr qint64 kJpegPieceBytes = 256;

    const QByteArray bytes_;
    const qint64 piece_;
    const std::atomic<bool>* abandoned_;
    const qint64 longestNs_;
    const qint64 startedNs_;
};

// A PNG larger than the decoder may hold, decoded a row at a time straight
// down to what the viewer shows.
DecodedPicture decodedRowByRow(const StoppingSource& source, const QSize& declared, const QSize& wanted,
                               TakenBytes& taken, const DecodeStop& stop) {
    DecodedPicture decoded;
    decoded.size = declared;
    PngRowsDecoded rows = decodePngRows(source.bytes(), wanted,
                                        [&source] { return !source.abandoned() && !source.pastTime(); });
    if (source.abandoned()) return {};
    if (source.pastTime()) {
        decoded.problem =
            QStringLiteral("not decoded within %1 ms of processor time").arg(stop.longest.count());
    } else if (rows.picture.isNull()) {
        decoded.problem = QStringLiteral("not decoded: %1").arg(rows.problem);
    } else {
        decoded.picture = taken.keptBy(readyToDraw(std::move(rows.picture), declared));
    }
    return decoded;
}

}  // namespace

bool PictureBudget::take(qint64 bytes) {
    qint64 left = left_.load();
    do {
        if (bytes > left) return false;
    } while (!left_.compare_exchange_weak(left, left - bytes));
    return true;
}

const std::shared_ptr<PictureBudget>& PictureAllowance::processBudget() {
    static const auto process = std::make_shared<PictureBudget>(kLargestProcessBytes);
    return process;
}

PictureAllowance::PictureAllowance(std::shared_ptr<PictureBudget> process) : process_(std::move(process)) {}

void limitPictureDecoding() {
    QImageReader::setAllocationLimit(static_cast<int>(PictureAllowance::kLargestDecodeBytes / (1024 * 1024)));
}

QByteArray withoutPngText(const QByteArray& bytes) {
    if (!bytes.startsWith(QByteArray(kPngSignature, kPngSignatureSize))) return bytes;
    QByteArray kept = bytes.left(kPngSignatureSize);
    qsizetype at = kPngSignatureSize;
    while (at + kChunkFrame <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length > quint32(bytes.size() - at - kChunkFrame)) break;  // torn: the decoder says so
        const qsizetype chunk = kChunkFrame + qsizetype(length);
        if (!isPngText(bytes.constData() + at + 4)) kept.append(bytes.constData() + at, chunk);
        at += chunk;
    }
    kept.append(bytes.constData() + at, bytes.size() - at);
    return kept;
}

QSize headerSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(withoutPngText(bytes));
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

DecodedPicture decodePicture(const QByteArray& bytes, PictureAllowance& allowance, int largestWidth,
                             const DecodeStop& stop) {
    StoppingSource source(withoutPngText(bytes), stop);
    if (source.abandoned()) return {};
    QImageReader reader(&source);
    const QSize declared = reader.size();  // from the header: nothing decoded yet
    if (!declared.isValid() || declared.isEmpty()) return {};
    DecodedPicture decoded;
    decoded.size = declared;
    if (qint64(declared.width()) * declared.height() > PictureAllowance::kLargestPicturePixels) {
        decoded.problem = tooLarge(declared);
        return decoded;
    }
    // Decoded straight down to what the viewer shows where the format can
    // (PNG, JPEG), else scaled down once decoded; what the page keeps, at
    // that size, is taken before a pixel is decoded.
    const QSize wanted = shownSize(declared, std::max(1, largestWidth));
    TakenBytes taken(allowance, drawnBytes(wanted));
    if (!taken.refusal().isEmpty()) {
        decoded.problem = taken.refusal();
        return decoded;
    }
    const std::lock_guard<std::mutex> oneAtATime(processDecoding());
    if (source.abandoned()) return {};
    if (drawnBytes(declared) > PictureAllowance::kLargestDecodeBytes && isPng(source.bytes()))
        return decodedRowByRow(source, declared, wanted, taken, stop);
    if (wanted != declared) reader.setScaledSize(wanted);
    // The decoder stops at its allocation limit whatever the header said;
    // what it made is held to what the header said, as some formats hold a
    // second picture whose header is not read first.
    QImage picture = reader.read();
    if (source.abandoned()) return {};
    if (source.pastTime()) {
        decoded.problem =
            QStringLiteral("not decoded within %1 ms of processor time").arg(stop.longest.count());
        return decoded;
    }
    if (picture.isNull()) {
        decoded.problem = QStringLiteral("not decoded within %1 bytes: %2")
                              .arg(PictureAllowance::kLargestDecodeBytes)
                              .arg(reader.errorString());
        return decoded;
    }
    if (picture.size() != wanted ||
        qint64(picture.width()) * picture.height() > PictureAllowance::kLargestPicturePixels) {
        decoded.problem = QStringLiteral("decoded to %1 x %2 pixels, where its header says %3 x %4")
                              .arg(picture.width())
                              .arg(picture.height())
                              .arg(declared.width())
                              .arg(declared.height());
        return decoded;
    }
    decoded.picture = taken.keptBy(readyToDraw(std::move(picture), declared));
    return decoded;
}

}  // namespace ui

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>

namespace ui {

// Bytes of pictures that may be held at once, taken and given back from
// any thread.
class PictureBudget {
public:
    explicit PictureBudget(qint64 total) : total_(total), left_(total) {}
    PictureBudget(const PictureBudget&) = delete;
    PictureBudget& operator=(const PictureBudget&) = delete;

    // Takes `bytes` from what is left; false, taking nothing, when they do
    // not fit.
    bool take(qint64 bytes);
    void giveBack(qint64 bytes) { left_ += bytes; }
    qint64 left() const { return left_; }
    qint64 total() const { return total_; }

private:
    const qint64 total_;
    std::atomic<qint64> left_;
};

// What the pictures of one shown page may take, and with those of every
// other page in the process. A picture file of a few hundred kilobytes can
// stand for gigabytes of pixels, and its header may say anything, so these
// limits bound what is really decoded: the decoder itself stops at
// kLargestDecodeBytes, and a picture's bytes, as kept once scaled down to
// what its viewer shows, are taken from the page's kLargestPageBytes and
// the process's kLargestProcessBytes as soon as its header gives its size,
// before a pixel is decoded. One picture is decoded at a time in the whole
// process, so what a decode holds on its way (the picture at full size
// before it is scaled down, for the formats decoded so) is there once
// however many viewers are open.
class PictureAllowance {
public:
    // A photo or a screenshot of 8192 x 8192 pixels is decoded straight
    // down to what the viewer shows (JPEG by its decoder, PNG a row at a
    // time); another format, which the decoder reads whole first, is held
    // to kLargestDecodeBytes at its full size, 16 million pixels, whatever
    // its header says.
    static constexpr qint64 kLargestPicturePixels = 8192LL * 8192;
    static constexpr qint64 kLargestDecodeBytes = 64LL * 1024 * 1024;
    // Many ordinary pictures at the viewer's size.
    static constexpr qint64 kLargestPageBytes = 64LL * 1024 * 1024;
    // The pictures of every page at once: the help panel, the feed window
    // and the update notes may all be open, and a page that is gone holds
    // its pictures while a copy of them is still drawn. Two pages' worth
    // and the one decode on its way (at most kLargestDecodeBytes at full
    // size and its scaled copy) leave the rest of the program over 100 MB
    // within 400 MB. The three viewers each on a page of forty 2000 x 8000
    // pictures peak at 230 MB (Release).
    static constexpr qint64 kLargestProcessBytes = 2 * kLargestPageBytes;
    // The largest picture allowed, as a noisy PNG or a progressive JPEG,
    // decodes in 0.3-0.4 s of processor time in a Release build; a file
    // that makes the decoder work more than ten times that long is refused.
    static constexpr std::chrono::milliseconds kLongestDecode{5000};

    // The budget that the pictures of every page in the process share.
    static const std::shared_ptr<PictureBudget>& processBudget();

    explicit PictureAllowance(std::shared_ptr<PictureBudget> process = processBudget());

    // What this page's pictures may still take; a picture kept holds its
    // bytes for as long as the page is shown.
    PictureBudget& page() { return page_; }
    // What the pictures of every page may still take; a picture kept gives
    // its bytes back once its last copy (a pixmap shares its pixels) is gone.
    const std::shared_ptr<PictureBudget>& process() const { return process_; }

private:
    PictureBudget page_{kLargestPageBytes};
    std::shared_ptr<PictureBudget> process_;
};

struct DecodedPicture {
    // Null when not decoded.
    QImage picture;
    // The size its header gives, decoded or not; invalid when it gives none.
    QSize size;
    // Why a picture was refused, for the log; "" when it was decoded or is
    // no picture at all.
    QString problem;
};

// Makes the decoder's own allocation limit kLargestDecodeBytes, for the
// whole process: called once as it starts, before any thread.
void limitPictureDecoding();

// When a decode stops early: the decoder's data ends once `abandoned`
// rises or the decoding thread has spent `longest` of processor time on it,
// and what it made then is not used. Processor time, as a busy machine
// stretches a decode's wall-clock time and not the work it costs.
struct DecodeStop {
    const std::atomic<bool>* abandoned = nullptr;
    std::chrono::milliseconds longest = PictureAllowance::kLongestDecode;
};

// Decodes `bytes` within the allowance, without the text a PNG carries
// beside its pixels, and scales the picture down to at most `largestWidth`
// pixels wide (and four times that high), ready to be drawn: its device
// pixel ratio keeps the size the page lays it out at, and a pixmap made
// from it with Qt::NoFormatConversion shares its pixels. Slow for a large
// picture: runs on a worker thread. A picture that does not fit the
// allowance is refused from its header; an abandoned decode gives nothing,
// and one past its time says so. A picture not kept takes nothing.
DecodedPicture decodePicture(const QByteArray& bytes, PictureAllowance& allowance, int largestWidth,
                             const DecodeStop& stop = {});

// The size a picture's header gives, read without decoding a pixel;
// invalid when `bytes` give none.
QSize headerSize(const QByteArray& bytes);

// `bytes` without the PNG text chunks (tEXt, zTXt, iTXt), which the decoder
// would otherwise inflate whatever their size; other pictures come back as
// they are.
QByteArray withoutPngText(const QByteArray& bytes);

}  // namespace ui

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <mutex>

namespace ui {

// What the pictures of one shown page may take. A picture file of a few
// hundred kilobytes can stand for gigabytes of pixels, and its header may
// say anything, so these limits bound what is really decoded: the decoder
// itself stops at kLargestDecodeBytes, the page keeps its pictures within
// kLargestPageBytes once they are scaled down to what its viewer shows, and
// a page's pictures are decoded one at a time.
class PictureAllowance {
public:
    // 16 million pixels (4000 x 4000, 64 MB decoded) is more than any screen
    // shows at once, and decodes in well under a second.
    static constexpr qint64 kLargestPicturePixels = 16'000'000;
    static constexpr qint64 kLargestDecodeBytes = 64LL * 1024 * 1024;
    // Many ordinary pictures at the viewer's size. The help panel, the feed
    // window and the update notes may all be open at once: three such pages
    // and a decode under way keep the program within 400 MB.
    static constexpr qint64 kLargestPageBytes = 64LL * 1024 * 1024;
    // The largest picture allowed, as a noisy PNG or a progressive JPEG,
    // decodes in 0.3-0.4 s in a Release build; a file that makes the
    // decoder work more than ten times that long is refused.
    static constexpr std::chrono::milliseconds kLongestDecode{5000};

    // Takes `bytes` from what is left; false, taking nothing, when they do
    // not fit. Safe from several threads at once.
    bool take(qint64 bytes);
    void giveBack(qint64 bytes) { left_ += bytes; }

    // Held while one of the page's pictures is decoded.
    std::mutex& decoding() { return decoding_; }

private:
    std::atomic<qint64> left_{kLargestPageBytes};
    std::mutex decoding_;
};

struct DecodedPicture {
    // Null when not decoded.
    QImage picture;
    // Why a picture was refused, for the log; "" when it was decoded or is
    // no picture at all.
    QString problem;
};

// Makes the decoder's own allocation limit kLargestDecodeBytes, for the
// whole process: called once as it starts, before any thread.
void limitPictureDecoding();

// When a decode stops early: the decoder's data ends once `abandoned`
// rises or `longest` has passed, and what it made then is not used.
struct DecodeStop {
    const std::atomic<bool>* abandoned = nullptr;
    std::chrono::milliseconds longest = PictureAllowance::kLongestDecode;
};

// Decodes `bytes` within the allowance, without the text a PNG carries
// beside its pixels, and scales the picture down to at most `largestWidth`
// pixels wide (and four times that high), ready to be drawn: its device
// pixel ratio keeps the size the page lays it out at. Slow for a large
// picture: runs on a worker thread. An abandoned decode gives nothing, and
// one past its time says so.
DecodedPicture decodePicture(const QByteArray& bytes, PictureAllowance& allowance, int largestWidth,
                             const DecodeStop& stop = {});

// `bytes` without the PNG text chunks (tEXt, zTXt, iTXt), which the decoder
// would otherwise inflate whatever their size; other pictures come back as
// they are.
QByteArray withoutPngText(const QByteArray& bytes);

}  // namespace ui

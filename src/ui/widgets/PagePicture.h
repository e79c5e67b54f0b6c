#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <atomic>

namespace ui {

// What the decoded pictures of one shown page may take. A picture file of
// a few hundred kilobytes can stand for gigabytes of pixels, so the size
// cap of the fetch bounds nothing once a picture is decoded: these limits
// do, counted from the picture's header before it is decoded.
class PictureAllowance {
public:
    // 16 million pixels (4000 x 4000, 64 MB decoded) is more than any screen
    // shows at once, and decodes in well under a second.
    static constexpr qint64 kLargestPicturePixels = 16'000'000;
    // Two pictures of the largest kind, or many ordinary ones; beyond this a
    // page's pictures would crowd out the program itself.
    static constexpr qint64 kLargestPageBytes = 128LL * 1024 * 1024;

    // Takes `bytes` from what is left; false, taking nothing, when they do
    // not fit. Safe from several threads at once.
    bool take(qint64 bytes);
    void giveBack(qint64 bytes) { left_ += bytes; }

private:
    std::atomic<qint64> left_{kLargestPageBytes};
};

struct DecodedPicture {
    // Null when not decoded.
    QImage picture;
    // Why a picture was refused, for the log; "" when it was decoded or is
    // no picture at all.
    QString problem;
};

// Decodes `bytes` when the header's size is within the picture cap and the
// page's allowance still has room for it. Slow for a large picture: runs on
// a worker thread.
DecodedPicture decodePicture(const QByteArray& bytes, PictureAllowance& allowance);

}  // namespace ui

#include "ui/widgets/PagePicture.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

namespace ui {
namespace {

// Memory the decoded picture takes: at least four bytes a pixel, as that is
// what a picture of fewer bits becomes when it is drawn.
qint64 decodedBytes(const QSize& size, QImage::Format format) {
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return qint64(size.width()) * size.height() * (std::max(bits, 32) / 8);
}

}  // namespace

bool PictureAllowance::take(qint64 bytes) {
    qint64 left = left_.load();
    do {
        if (bytes > left) return false;
    } while (!left_.compare_exchange_weak(left, left - bytes));
    return true;
}

DecodedPicture decodePicture(const QByteArray& bytes, PictureAllowance& allowance) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();  // from the header: nothing decoded yet
    if (!size.isValid() || size.isEmpty()) return {};
    DecodedPicture decoded;
    if (qint64(size.width()) * size.height() > PictureAllowance::kLargestPicturePixels) {
        decoded.problem = QStringLiteral("%1 x %2 pixels, more than %3")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(PictureAllowance::kLargestPicturePixels);
        return decoded;
    }
    const qint64 needed = decodedBytes(size, reader.imageFormat());
    if (!allowance.take(needed)) {
        decoded.problem = QStringLiteral("the page's pictures would take more than %1 bytes")
                              .arg(PictureAllowance::kLargestPageBytes);
        return decoded;
    }
    decoded.picture = reader.read();
    if (decoded.picture.isNull()) allowance.giveBack(needed);
    return decoded;
}

}  // namespace ui

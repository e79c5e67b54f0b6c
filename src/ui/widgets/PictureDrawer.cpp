#include "ui/widgets/PictureDrawer.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "ui/widgets/PageDocument.h"

namespace ui {

PictureDrawer::PictureDrawer(Unsized unsized, QObject* parent)
    : QObject(parent), unsized_(std::move(unsized)) {}

QSizeF PictureDrawer::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const QTextImageFormat image = format.toImageFormat();
    return {std::max(0.0, image.width()), std::max(0.0, image.height())};
}

void PictureDrawer::drawObject(QPainter* painter, const QRectF& box, QTextDocument* document, int,
                               const QTextFormat& format) {
    const QTextImageFormat image = format.toImageFormat();
    const QVariant value = document->resource(QTextDocument::ImageResource, QUrl(image.name()));
    QPixmap pixmap;
    if (value.userType() == QMetaType::QPixmap) {
        pixmap = value.value<QPixmap>();
    } else if (value.userType() == QMetaType::QImage) {
        const QImage picture = value.value<QImage>();
        // A picture not there yet is one transparent pixel: nothing to draw.
        if (picture.cacheKey() == PageDocument::placeholder().cacheKey()) return;
        pixmap = QPixmap::fromImage(picture);
    }
    if (pixmap.isNull()) return;
    const bool keepProportions = unsized_ && unsized_(image.name());
    painter->drawPixmap(placeIn(box, pixmap.deviceIndependentSize(), keepProportions), pixmap, pixmap.rect());
}

QRectF PictureDrawer::placeIn(const QRectF& box, const QSizeF& size, bool keepProportions) {
    if (!keepProportions || size.isEmpty() || box.isEmpty()) return box;
    const double scale = std::min(box.width() / size.width(), box.height() / size.height());
    return {box.topLeft(), size * scale};
}

}  // namespace ui

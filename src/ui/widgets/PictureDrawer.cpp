#include "ui/widgets/PictureDrawer.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>
#include <algorithm>
#include <utility>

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
    if (value.userType() == QMetaType::QPixmap)
        pixmap = value.value<QPixmap>();
    else if (value.userType() == QMetaType::QImage)
        pixmap = QPixmap::fromImage(value.value<QImage>());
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

#include "ui/widgets/PictureDrawer.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextFormat>
#include <algorithm>
#include <utility>

namespace ui {

PictureDrawer::PictureDrawer(Picture picture, Unsized unsized, QObject* parent)
    : QObject(parent), picture_(std::move(picture)), unsized_(std::move(unsized)) {}

QSizeF PictureDrawer::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const QTextImageFormat image = format.toImageFormat();
    return {std::max(0.0, image.width()), std::max(0.0, image.height())};
}

// Asked straight from the page's pictures by name, not through the
// document by address: a paint asks for every picture on show, and working
// out their addresses again each time cost more than drawing them.
void PictureDrawer::drawObject(QPainter* painter, const QRectF& box, QTextDocument*, int,
                               const QTextFormat& format) {
    const QTextImageFormat image = format.toImageFormat();
    const QVariant value = picture_ ? picture_(image.name()) : QVariant();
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

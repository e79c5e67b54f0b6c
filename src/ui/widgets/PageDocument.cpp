#include "ui/widgets/PageDocument.h"

#include <QImage>
#include <utility>

namespace ui {

PageDocument::PageDocument(Loader loader, QObject* parent)
    : QTextDocument(parent), loader_(std::move(loader)) {}

const QImage& PageDocument::placeholder() {
    static const QImage blank = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return blank;
}

QVariant PageDocument::loadResource(int type, const QUrl& name) {
    QVariant value = loader_ ? loader_(type, name) : QVariant();
    if (type != ImageResource) return value;
    // A picture must be one: a null picture sends the picture handler to the
    // file named in the page.
    if (value.userType() == QMetaType::QImage && !value.value<QImage>().isNull()) return value;
    return placeholder();
}

}  // namespace ui

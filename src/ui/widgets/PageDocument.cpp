#include "ui/widgets/PageDocument.h"

#include <QImage>
#include <QPixmap>
#include <utility>

namespace ui {
namespace {

bool isPicture(const QVariant& value) {
    if (value.userType() == QMetaType::QPixmap) return !value.value<QPixmap>().isNull();
    if (value.userType() == QMetaType::QImage) return !value.value<QImage>().isNull();
    return false;
}

}  // namespace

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
    // Style sheets reach the page only through the reader, never from the
    // rich-text reader's own <link> or @import.
    if (type != ImageResource) return {};
    const QVariant value = loader_ ? loader_(type, name) : QVariant();
    // A picture must be one: a null picture sends the picture handler to the
    // file named in the page.
    if (isPicture(value)) return value;
    return placeholder();
}

}  // namespace ui

#include "ui/widgets/PageDocument.h"

#include <QImage>
#include <QTextEdit>
#include <utility>

#include "platform/AppLog.h"
#include "ui/widgets/StyleSheetCost.h"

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

void PageDocument::showPage(QTextEdit& view, const QString& html, const PageLimits& limits) {
    if (html != shownPage_) {
        shownPage_ = html;
        bounded_ = boundPageCost(html, limits);
        sheetsLogged_.clear();
        if (!bounded_.cuts.isEmpty())
            platform::AppLog::app(QStringLiteral("Page cut to keep it quick to lay out: ") +
                                  bounded_.cuts.join(QStringLiteral("; ")) + QStringLiteral(" (") +
                                  baseUrl().toString() + QStringLiteral(")"));
    }
    sheetsLeft_ = bounded_.sheetsLeft;
    view.setHtml(bounded_.html);
}

QVariant PageDocument::loadResource(int type, const QUrl& name) {
    QVariant value = loader_ ? loader_(type, name) : QVariant();
    if (type == StyleSheetResource) return styleSheet(value, name);
    if (type != ImageResource) return value;
    // A picture must be one: a null picture sends the picture handler to the
    // file named in the page.
    if (value.userType() == QMetaType::QImage && !value.value<QImage>().isNull()) return value;
    return placeholder();
}

// Linked sheets share what the page's own sheets left.
QVariant PageDocument::styleSheet(const QVariant& value, const QUrl& name) {
    if (!value.isValid()) return value;
    const QString css =
        value.userType() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
    const StyleSheetCut sheet = cutStyleSheet(css, sheetsLeft_.weight, sheetsLeft_.length);
    sheetsLeft_.weight -= sheet.weight;
    sheetsLeft_.length -= sheet.css.size();
    if (sheet.cut && !sheetsLogged_.contains(name)) {
        sheetsLogged_.insert(name);
        platform::AppLog::app(QStringLiteral("Style sheet cut to keep its page quick to lay out: %1 of %2 "
                                             "characters kept (%3)")
                                  .arg(sheet.css.size())
                                  .arg(css.size())
                                  .arg(name.toString()));
    }
    return sheet.css;
}

}  // namespace ui

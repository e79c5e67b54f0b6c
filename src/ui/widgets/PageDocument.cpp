#include "ui/widgets/PageDocument.h"

#include <QImage>
#include <QPixmap>
#include <QTextEdit>
#include <algorithm>
#include <utility>

#include "platform/AppLog.h"
#include "ui/widgets/StyleRules.h"

namespace ui {
namespace {

// An @import in an imported sheet is followed, one in a sheet that deep no
// more: real sheets import a level or two, a loop imports forever.
constexpr int kDeepestImports = 2;

bool isPicture(const QVariant& value) {
    if (value.userType() == QMetaType::QPixmap) return !value.value<QPixmap>().isNull();
    if (value.userType() == QMetaType::QImage) return !value.value<QImage>().isNull();
    return false;
}

QString sheetText(const QVariant& value) {
    return value.userType() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                     : value.toString();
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

void PageDocument::showPage(QTextEdit& view, const QString& html, const ReaderLimits& limits) {
    if (html != page_ || shown_.isEmpty()) {
        page_ = html;
        rebuilt_ = rebuildPage(html, limits);
        logged_.clear();
        if (!rebuilt_.cuts.isEmpty())
            logOnce(QStringLiteral("Page cut to keep it quick to lay out: ") +
                    rebuilt_.cuts.join(QStringLiteral("; ")) + QStringLiteral(" (") + baseUrl().toString() +
                    QStringLiteral(")"));
    }
    shown_ = QStringLiteral("<html><head><style>") + styleSheets(limits) +
             QStringLiteral("</style></head><body>") + rebuilt_.body + QStringLiteral("</body></html>");
    view.setHtml(shown_);
}

// The rules of every sheet of the page, in the page's order, within one
// budget that shrinks as the page has more elements to try them on.
QString PageDocument::styleSheets(const ReaderLimits& limits) {
    const qint64 byWork = limits.mostSelectorWork / std::max(1, rebuilt_.elements);
    StyleBudget budget{static_cast<int>(std::min<qint64>(limits.mostSelectors, byWork)),
                       limits.longestStyleSheets};
    QString kept;
    for (const PageSheet& sheet : rebuilt_.sheets) {
        if (!sheet.linked) {
            keepRules(sheet.text, baseUrl(), 0, budget, kept);
            continue;
        }
        const QUrl address = baseUrl().resolved(QUrl(sheet.text));
        const QVariant value = loader_ ? loader_(StyleSheetResource, address) : QVariant();
        if (value.isValid()) keepRules(sheetText(value), address, 1, budget, kept);
    }
    return kept;
}

void PageDocument::keepRules(const QString& css, const QUrl& from, int importDepth, StyleBudget& budget,
                             QString& kept) {
    const KeptRules rules = keepSimpleRules(css, budget);
    if (importDepth < kDeepestImports) {
        for (const QString& import : rules.imports) {
            const QUrl address = from.resolved(QUrl(import));
            const QVariant value = loader_ ? loader_(StyleSheetResource, address) : QVariant();
            if (value.isValid()) keepRules(sheetText(value), address, importDepth + 1, budget, kept);
        }
    }
    // Imported rules come first: the importing sheet's own win over them.
    kept += rules.css;
    if (rules.cut)
        logOnce(QStringLiteral("Style sheet cut to keep its page quick to lay out (") + from.toString() +
                QStringLiteral(")"));
}

void PageDocument::logOnce(const QString& line) {
    if (logged_.contains(line)) return;
    logged_.insert(line);
    platform::AppLog::app(line);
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

#include "ui/widgets/PicturePlaces.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace ui {
namespace {

// Where the line holding the character at `position` lies in the
// document; empty when it has not been laid out.
QRectF lineAt(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || layout == nullptr) return {};
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid()) return {};
    const QRectF blockArea = document.documentLayout()->blockBoundingRect(block);
    return QRectF(blockArea.topLeft() + line.rect().topLeft(), line.rect().size());
}

// How far the document is scrolled under the viewport, as the viewer
// itself counts it (from the right, when it reads right to left).
QPoint scrolled(const QTextEdit& view) {
    const QScrollBar& across = *view.horizontalScrollBar();
    const int x = view.isRightToLeft() ? across.maximum() - across.value() : across.value();
    return {x, view.verticalScrollBar()->value()};
}

}  // namespace

void PicturePlaces::find(const QTextDocument& document, const std::function<QUrl(const QUrl&)>& addressOf) {
    clear();
    QSet<QUrl> seen;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat()) continue;
            const QUrl name(format.toImageFormat().name());
            const QUrl address = addressOf(name);
            if (address.isEmpty()) continue;
            if (format.intProperty(QTextFormat::CssFloat) != 0) floating_.insert(address);
            if (!seen.contains(name)) {
                seen.insert(name);
                names_ << name;
            }
            // Pictures side by side with one format are one fragment.
            QList<int>& positions = positions_[address];
            for (int at = fragment.position(); at < fragment.position() + fragment.length(); ++at)
                positions << at;
        }
    }
}

void PicturePlaces::clear() {
    names_.clear();
    positions_.clear();
    floating_.clear();
}

QRegion PicturePlaces::onScreen(const QTextEdit& view, const QUrl& address) const {
    const QRect viewport = view.viewport()->rect();
    if (floating_.contains(address)) return viewport;
    const QPoint offset = scrolled(view);
    QRegion region;
    for (const int position : positions_.value(address)) {
        const QRectF line = lineAt(*view.document(), position);
        if (line.isEmpty()) return viewport;
        region += line.toAlignedRect().translated(-offset) & viewport;
    }
    return region;
}

}  // namespace ui

#pragma once

#include <QObject>
#include <QTextObjectInterface>
#include <functional>

namespace ui {

// Draws a page's pictures into the boxes the page was weighed with. A
// picture whose page gives no width or no height waits in a box guessed
// for it until the page is weighed again with its own size; arriving
// before then, it is drawn at its own proportions within that box, from
// its top left corner, not stretched to the guess. A picture the page
// gives both sides is drawn as a browser draws it: to those sides.
class PictureDrawer : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // The picture named `name` as it is now (a pixmap or an image), or an
    // invalid value while it is not there.
    using Picture = std::function<QVariant(const QString& name)>;
    // Whether the page gives the picture named `name` no width or no height.
    using Unsized = std::function<bool(const QString& name)>;

    PictureDrawer(Picture picture, Unsized unsized, QObject* parent);

    // The box the page gives: the page reader writes both sides of every
    // picture.
    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& box, QTextDocument* document, int position,
                    const QTextFormat& format) override;

    // Where a picture of `size` is drawn in `box`: the whole box, or the
    // largest part of it at the picture's proportions, from its top left.
    static QRectF placeIn(const QRectF& box, const QSizeF& size, bool keepProportions);

private:
    Picture picture_;
    Unsized unsized_;
};

}  // namespace ui

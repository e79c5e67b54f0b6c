#pragma once

#include <QHash>
#include <QSize>
#include <QString>

namespace ui {

// The sizes the page reader read from the headers of a page's pictures, by
// the name the page gives each (its src, trimmed).
using PictureSizes = QHash<QString, QSize>;

// The box a picture takes on a page, fixed before the page is weighed: the
// rich-text lay-out asks a picture for its size only for a side the page
// does not give, so a page whose every picture has both sides lays out the
// same before its pictures arrive and after, and what arrives is drawn
// into its box.
namespace PictureBox {

// The longest side a picture's box may have, as of any length of a page.
constexpr int kLongestSide = 4096;

// The box of a picture whose width and height attributes are `width` and
// `height` (null when the page gives none), whose header gave `header`
// (invalid when none was read). A side is given when Qt reads the attribute
// as a number; a side not given follows the other in the header's
// proportions, or is the header's own; without a header, a picture is as
// its placeholder, one pixel square. Each side is 1 to kLongestSide.
QSize of(const QString& width, const QString& height, const QSize& header);

// Whether Qt takes `value` as a side of a picture.
bool isGiven(const QString& value);

}  // namespace PictureBox

}  // namespace ui

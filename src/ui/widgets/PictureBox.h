#pragma once

#include <QHash>
#include <QSize>
#include <QString>
#include <optional>

namespace ui {

// The sizes of a page's pictures as they arrived, by the name the page
// gives each (its src, trimmed): the page is read again with them.
using PictureSizes = QHash<QString, QSize>;

// The box a picture takes on a page, fixed before the page is weighed: the
// rich-text lay-out asks a picture for its size only for a side the page
// does not give, so a page whose every picture has both sides lays out the
// same before its pictures arrive and after, and what arrives is drawn
// into its box.
namespace PictureBox {

// The longest side a picture's box may have, as of any length of a page.
constexpr int kLongestSide = 4096;

// What the page says of a picture's sides, in pixels, as a browser reads
// its width and height attributes and its style.
struct Sides {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> maxWidth;
    // The width, or the most it may be, is a share of the text's width.
    bool relative = false;

    // Both sides given: the picture's own size changes nothing.
    bool fixed() const { return width && height; }
};

// A length as a browser reads a picture's side: a number of pixels, with
// or without "px", or a percentage of `percentOf` (the width the page is
// laid out in; none when that is not known, or for a height, whose
// percentage a browser does not apply to a picture in running text).
std::optional<double> lengthOf(const QString& value, double percentOf);

// The sides a picture's width and height attributes and its style
// attribute give; the style's win, as in a browser.
Sides sidesOf(const QString& width, const QString& height, const QString& style, double percentOf);

// `style` without the declarations of a picture's sides (width, height and
// their least and most), which its box has taken.
QString withoutSides(const QString& style);

// The box of a picture whose page gives `sides`, whose own size is
// `natural` (invalid when not known): a side not given follows the other
// in the picture's proportions, or is its own; without its size, a
// picture is as its placeholder, one pixel square. A maximum width narrows
// the box, in proportion unless the height is given. Each side is 1 to
// kLongestSide.
QSize of(const Sides& sides, const QSize& natural);

}  // namespace PictureBox

}  // namespace ui

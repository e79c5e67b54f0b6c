#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

namespace ui {

// The lengths a page sets, bounded where the page reader writes them.
//
// Qt's text layout adds a document's heights up in fixed point, whose
// largest value is INT_MAX / 256 = 8,388,607 px: a document laid out
// taller than that is never done laying out, and a page of a few hundred
// bytes can ask for that ("margin-bottom: 20000000px" on four paragraphs).
// Each length is held to a cap that ordinary pages do not come near, so
// that no single length comes near that height, nor does the smallest page
// the reader retries with (20 elements, 2,000 characters) at the narrowest
// width it lays a page out at (200 px). In px at 96 dpi:
//   margins, paddings, borders, spacings, indents, letter and word
//     spacing, widths and heights        10,000 px (40 em; 1,000 % of a width)
//   font sizes                           200 px (150 pt; 10 em, 1,000 %)
//   line heights                         400 px, or 4 times the font (400 %)
//   -qt-block-indent, -qt-list-indent    32 steps of 40 px
//   a picture's width and height         4,096 px
// A value past its cap is written as the cap, in its own unit where it has
// one the reader knows, else in px; every other value is written as it was.
struct BoundedText {
    QString text;
    // A length past its cap was written as the cap.
    bool narrowed = false;
    // A declaration of a length the reader could not read for certain was
    // left out: a quoted number or one behind an escape past its cap, two
    // properties in one declaration, a name for an indent, a length named
    // where a quote is never closed.
    bool leftOut = false;
};

// `declarations` (a style attribute, or the block of a style rule) with
// each number of a length property bounded.
BoundedText boundedDeclarations(const QString& declarations);

// The value of `attribute` on `element` (its shown name) bounded, for the
// length attributes the reader keeps (width, height, border, cellspacing,
// cellpadding); any other value as written.
BoundedText boundedAttribute(std::string_view element, std::string_view attribute, const QString& value);

// Adds to `notes` what bounding did to `bounded`, each note once.
void noteBounding(const BoundedText& bounded, QStringList& notes);

}  // namespace ui

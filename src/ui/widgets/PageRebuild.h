#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "ui/widgets/PictureBox.h"
#include "ui/widgets/ReaderLimits.h"

namespace ui {

// A style sheet of the page, in the order the page names them: written in
// it (<style>), or linked (<link rel="stylesheet">).
struct PageSheet {
    bool linked = false;
    // The sheet's text, or the address as the page writes it.
    QString text;
};

// A page rebuilt from its parsed tree into the HTML the rich-text viewers
// lay out: only what these pages need (text, headings, paragraphs, lists,
// links, tables, pictures, simple styles), written out anew and well
// formed, within ReaderLimits.
struct RebuiltPage {
    // The body's content.
    QString body;
    int elements = 0;
    // The kept elements' depths added up: the reader matches the style
    // rules on each element once for itself and once for each element it
    // is in, which it inherits from.
    qint64 elementDepths = 0;
    std::vector<PageSheet> sheets;
    // Links that ask for another window (a target other than the same
    // frame), as the page writes them.
    QStringList newWindowLinks;
    // What was cut or simplified, in words, for the log; empty when the
    // page came through whole.
    QStringList cuts;
    // What the reader left out or wrote otherwise to show the page as it is
    // written, in words, each once; not a cut.
    QStringList simplified;
    // The attributes of <html> and <body> the page is shown with (its
    // direction, language, colours and a bounded style), each empty or
    // " name=\"value\"..." with the values escaped, for the start tags of
    // the document around `body`.
    QString htmlAttributes;
    QString bodyAttributes;
    // The names of the pictures of which the page gives no width or no
    // height, each once, in its order: their own sizes give what it leaves
    // out (PicturesKnown).
    QStringList unsizedPictures;
    // The names of the pictures that have an alt text, each once: one that
    // cannot be had is written as that text.
    QStringList picturesWithAlt;
    // A picture's side is a percentage of the text's width.
    bool widthDependent = false;
    // The characters of text of the whole page (as far as it was read),
    // kept or cut: what a cut note counts.
    qsizetype textInAll = 0;
    // The characters of text kept: what the next try's cut is a share of.
    qsizetype textKept = 0;
};

// What is known of a page's pictures as it is rebuilt.
struct PicturesKnown {
    // Their own sizes, as they arrived.
    PictureSizes sizes;
    // Those that could not be had: each shows its alt text in its place.
    QStringList missing;
    // The width the page's text is laid out in, which a percentage is of;
    // 0 when not known.
    int textWidth = 0;
};

// The note that ends a cut page: how many characters of text it holds in
// all.
QString cutNote(qsizetype textInAll);

// `html` as the viewers show it. A cut page ends with a paragraph
// "… [cut, N characters in all]". A heading h1 to h5 to which the page's
// own <style> sheets or style attribute give a size in pixels or points is
// written as a block that looks like one, with the size: the rich-text
// reader sizes its headings itself, whatever the page says. Every length
// the page writes in a style or an attribute is bounded (PageLengths.h).
// Every picture is written with both its sides (PictureBox), those the page
// leaves out taken from what is known of it. The text is written as it is.
RebuiltPage rebuildPage(const QString& html, const ReaderLimits& limits, const PicturesKnown& pictures = {});

}  // namespace ui

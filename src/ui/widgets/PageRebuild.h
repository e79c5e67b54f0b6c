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
    // height, each once, in its order: their headers give what it leaves
    // out (rebuildPage's pictureSizes).
    QStringList unsizedPictures;
};

// `html` as the viewers show it. A cut page ends with a paragraph
// "… [cut, N characters in all]". A heading h1 to h5 to which the page's
// own <style> sheets or style attribute give a size in pixels or points is
// written as a block that looks like one, with the size: the rich-text
// reader sizes its headings itself, whatever the page says. Every length
// the page writes in a style or an attribute is bounded (PageLengths.h).
// Every picture is written with both its sides (PictureBox), those the page
// leaves out taken from `pictureSizes`. The text is written as it is.
RebuiltPage rebuildPage(const QString& html, const ReaderLimits& limits,
                        const PictureSizes& pictureSizes = {});

}  // namespace ui

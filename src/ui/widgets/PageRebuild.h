#pragma once

#include <QString>
#include <QStringList>
#include <vector>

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
    std::vector<PageSheet> sheets;
    // Links that ask for another window (a target other than the same
    // frame), as the page writes them.
    QStringList newWindowLinks;
    // What was cut or simplified, in words, for the log; empty when the
    // page came through whole.
    QStringList cuts;
};

// `html` as the viewers show it. A cut page ends with a paragraph
// "… [cut, N characters in all]".
RebuiltPage rebuildPage(const QString& html, const ReaderLimits& limits);

}  // namespace ui

#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// What laying out one page may cost, so that no page holds its window up.
// Laying out a table lays its cells out more than once, so each level of
// nesting about doubles the work of what is inside; style rules are tried
// on every element.
struct PageLimits {
    // Characters of HTML; the rest is cut, with a note saying so.
    qsizetype longestPage = 100000;
    // Tables nested deeper are shown flat, their text in place.
    int deepestTables = 4;
    // Characters each weighing 2 to the power of the tables around them,
    // a cell a further kCellWork; past this the page is cut.
    qint64 mostLayoutWork = 100000;
    // The page's style sheets together, in it and linked: characters, and
    // weight (styleSheetWeight()) times the elements of the page.
    qsizetype longestStyleSheets = 65536;
    qint64 mostStyleWork = 2000000;

    static constexpr qint64 kCellWork = 200;
};

// What style sheets may still weigh and take up once the page's own are in.
struct StyleAllowance {
    qint64 weight = 0;
    qsizetype length = 0;
};

struct BoundedPage {
    QString html;
    // What was cut, in words, for the log; empty when the page is as it came.
    QStringList cuts;
    // For the style sheets the page links to.
    StyleAllowance sheetsLeft;
};

// The page bounded by `limits`. Never cuts inside a tag, closes the tables
// open where it cuts, and ends a cut page with "… [cut, N characters in
// all]". A page within the limits comes back as it is.
BoundedPage boundPageCost(const QString& html, const PageLimits& limits = {});

}  // namespace ui

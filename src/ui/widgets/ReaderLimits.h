#pragma once

#include <QtGlobal>

namespace ui {

// What one page may hold once the reader has rebuilt it. The rich-text
// layout's cost grows with each of these, some of them much faster than
// the page's length (a nested table lays its cells out again for every
// level around it; a wide span widens every row of its table), so each is
// bounded where the page is read rather than guessed from its text.
// Ordinary pages stay well inside every bound.
struct ReaderLimits {
    // Characters of text; past this the page is cut, between words.
    qsizetype longestText = 100000;
    // Elements kept; past this the page is cut, between elements.
    int mostElements = 10000;
    // Elements nested deeper lose their tags: their text stays in place.
    int deepestElements = 32;
    // Tables nested deeper are shown flat: cells side by side, rows as lines.
    int deepestTables = 4;
    // colspan and rowspan values are narrowed to this.
    int widestSpan = 32;
    // The places of the page's table grids together (rows times columns,
    // empty places included), each place of a nested table counting four
    // times for each table around it; past this the page is cut.
    int mostTableCells = 2000;
    // Pictures kept; the rest are left out.
    int mostPictures = 200;
    // An attribute value longer than this is left out (a style attribute
    // is allowed longestStyle).
    qsizetype longestAttribute = 2048;
    qsizetype longestStyle = 1024;
    // Characters without a place to break the line; past this one is added.
    qsizetype longestUnbrokenRun = 64;
    // Changes from one script to another (Latin to Hebrew, say), each of
    // which the layout shapes as a run of its own; past this the page is
    // cut. A long page of ordinary text in two scripts (Hebrew with English
    // names, say) changes a thousand or two times.
    int mostScriptRuns = 5000;
    // Style rules are kept while the page's selectors, times its elements,
    // stay within mostSelectorWork, and the kept rules within
    // longestStyleSheets characters.
    int mostSelectors = 1024;
    qint64 mostSelectorWork = 2000000;
    qsizetype longestStyleSheets = 65536;
};

}  // namespace ui

#pragma once

#include <QtGlobal>

namespace ui {

// What one page may hold once the reader has rebuilt it. These bound the
// reader's own work and the trial lay-out that then weighs the page
// (PageReading.h): the lay-out's cost grows with each of them, some much
// faster than the page's length (a nested table lays its cells out again
// for every level around it; a wide span widens every row of its table).
// What the page really costs to lay out is measured, not guessed from
// these; ordinary pages stay well inside every bound.
struct ReaderLimits {
    // The parser's own processor time; past it the page is read in part.
    // Measured on a loaded machine: a page of the longest the reader takes
    // (1 MiB) of dense markup, a table of three cells a row, parses in
    // 140 ms, a 950 KB article in 22 ms; a page of tens of thousands of
    // open elements and end tags takes its parser minutes.
    int longestParseMs = 500;
    // Characters of text; past this the page is cut, between words. As
    // many as the page may hold: what its text costs is weighed.
    qsizetype longestText = 1024 * 1024;
    // Elements kept; past this the page is cut, between elements.
    int mostElements = 10000;
    // Elements nested deeper lose their tags: their text stays in place.
    int deepestElements = 32;
    // Tables nested deeper are shown flat: cells side by side, rows as lines.
    int deepestTables = 4;
    // colspan and rowspan values are narrowed to this.
    int widestSpan = 32;
    // The places of the page's table grids together (rows times columns,
    // empty places included), each place of a nested table counting twice
    // for each table around it; past this the page is cut. A table of this
    // many places takes the trial lay-out about a second.
    int mostTableCells = 20000;
    // An attribute value longer than this is left out (a style attribute
    // is allowed longestStyle).
    qsizetype longestAttribute = 2048;
    qsizetype longestStyle = 1024;
    // Style rules are kept while the page's selectors, times its elements,
    // stay within mostSelectorWork, and the kept rules within
    // longestStyleSheets characters.
    int mostSelectors = 1024;
    qint64 mostSelectorWork = 2000000;
    qsizetype longestStyleSheets = 65536;
};

}  // namespace ui

#pragma once

#include <QString>

namespace ui {

// What laying out a page with a style sheet costs: each selector is tried
// on every element of the page, and each declaration applied to those it
// matches. A sheet's weight counts each '{', ',' and ';' in it, and each
// "&#" that might stand for one; that is never less than its selectors and
// declarations, however the sheet is written.
qint64 styleSheetWeight(QStringView css);

struct StyleSheetCut {
    QString css;
    qint64 weight = 0;
    bool cut = false;
};

// The sheet as it came when it weighs at most mostWeight and is at most
// longest characters long; else as much of it as fits, up to the end of a
// rule (a '}').
StyleSheetCut cutStyleSheet(const QString& css, qint64 mostWeight, qsizetype longest);

}  // namespace ui

#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace ui {

// What the kept rules of a page may still take. A selector costs one for
// each part and one for each class, id and attribute test it makes, and
// for each combinator what it makes the reader walk (2 for '>', 4 for a
// descendant): "td" 1, ".note" 2, "div > p" 4, "table.log td" 7. The
// reader matches it on every element of the page, and again on each
// element's ancestors for what they pass on.
struct StyleBudget {
    int selectorsLeft = 0;
    qsizetype charactersLeft = 0;
};

struct KeptRules {
    // The rules kept, one a line, each with only its simple selectors.
    QString css;
    // The addresses of its @import rules, in order, as written.
    QStringList imports;
    // True when a rule was left out for want of budget.
    bool cut = false;
    // What was left out of the sheet, in words, each once.
    QStringList simplified;
};

// The rules of a style sheet the rich-text reader can match: those whose
// selectors are element names, classes and ids ("p", ".note", "td.price",
// "#top"), alone or joined by descendant and child combinators
// ("table.log td", "div > p"). A rule's other selectors are dropped: the
// reader matches no sibling combinators and shows no pseudo-classes.
// @-rules other than @import are left out whole. Rules are kept in order
// while `budget` lasts, which their selectors' costs use up; a rule never
// comes back cut inside, and none holds '<', so the kept text is safe
// inside a <style> element. The lengths of kept rules are bounded
// (PageLengths.h).
KeptRules keepSimpleRules(const QString& css, StyleBudget& budget);

// The declarations a sheet gives h1 to h6 by name alone ("h1 { ... }"), in
// order; a level's are left as they were once they would pass `longest`.
using HeadingStyles = std::array<QString, 6>;
void addHeadingStyles(const QString& css, qsizetype longest, HeadingStyles& styles);

}  // namespace ui

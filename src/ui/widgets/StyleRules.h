#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// What the kept rules of a page may still take.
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
};

// The rules of a style sheet the rich-text reader can match cheaply: those
// whose selectors are simple (an element name, classes and an id, as in
// "p", ".note", "td.price", "#top"). A rule's other selectors are dropped:
// a combinator makes every element the rule might reach walk its ancestors,
// and the reader shows no pseudo-classes. @-rules other than @import are
// left out whole. Rules are kept in order while `budget` lasts, which they
// use up; a rule never comes back cut inside, and none holds '<', so the
// kept text is safe inside a <style> element.
KeptRules keepSimpleRules(const QString& css, StyleBudget& budget);

}  // namespace ui

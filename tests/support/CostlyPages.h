#pragma once

#include <QString>

// Pages that cost the rich-text reader long to lay out, for the viewers'
// tests.
namespace testing_support {

// Tables nested `depth` deep, each cell naming its level.
inline QString nestedTables(int depth) {
    QString html;
    for (int i = 0; i < depth; ++i) html += QStringLiteral("<table border=\"1\"><tr><td>level %1 ").arg(i);
    for (int i = 0; i < depth; ++i) html += QStringLiteral("</td></tr></table>");
    return html;
}

// Class rules, one a line, up to `length` characters.
inline QString classRules(qsizetype length) {
    QString css;
    for (int i = 0; css.size() < length; ++i) css += QStringLiteral(".c%1 { color: #123456; }\n").arg(i);
    return css;
}

// `count` empty elements, every one of which each rule is tried on, and
// "end" after them.
inline QString shortElements(int count) {
    QString html;
    for (int i = 0; i < count; ++i) html += QStringLiteral("<b></b>");
    return html + QStringLiteral("end");
}

}  // namespace testing_support

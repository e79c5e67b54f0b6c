#pragma once

#include <QString>
#include <string_view>

namespace ui {

// How the page reader treats each element of a page.
enum class ElementKind {
    // Left out with everything inside it (scripts, forms' controls, frames).
    Dropped,
    // Left out, its content kept in its place (unknown elements).
    Transparent,
    // Kept, under the name the rich-text reader knows it by.
    Kept,
    // Kept, with no content and no end tag.
    Empty,
    Table,
    // thead, tbody, tfoot.
    TableSection,
    Row,
    Cell,
    Style,
    Link,
};

struct ElementRule {
    ElementKind kind = ElementKind::Transparent;
    // The name written in the rebuilt page (section becomes div, strike s).
    std::string_view shownAs;
};

// The rule for an element named `name` (lower case, as the parser gives it).
ElementRule elementRule(std::string_view name);

// True for an attribute the rebuilt page keeps on `element` (its shown
// name): those the rich-text reader lays out with, nothing else.
bool keepsAttribute(std::string_view element, std::string_view attribute);

// True for an attribute of <html> or <body> the rebuilt page keeps: the
// page's direction, language and colours.
bool keepsPageAttribute(std::string_view attribute);

// The level of a heading the rich-text reader sizes on its own (h1 to h5),
// or 0. Its own size wins over any the page sets, on it or inside it.
int sizedHeadingLevel(std::string_view name);

// The style that shows a heading of `level` as a block of its own, looking
// as the reader's heading does (bold, with its margins), with
// `declarations` (the page's, last) after it; a null string when they set
// no size the reader honours, and the heading may stay one.
QString headingBlockStyle(int level, const QString& declarations);

}  // namespace ui

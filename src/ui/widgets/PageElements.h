#pragma once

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

}  // namespace ui

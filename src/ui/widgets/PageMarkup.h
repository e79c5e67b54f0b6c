#pragma once

#include <QString>

namespace ui {

// The page's HTML with every <link> tag written as an empty element. The
// rich-text reader takes a <link> outside <head> as an element that holds
// everything after it up to the end of its parent, and hides all of it;
// written empty, it hides nothing and still names its style sheet.
QString withEmptyLinkElements(const QString& html);

}  // namespace ui

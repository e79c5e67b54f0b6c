#pragma once

#include <QString>
#include <memory>

struct _xmlDoc;
struct _xmlNode;

namespace ui {

// A page parsed by libxml2's HTML parser: the tree a browser-like reader
// makes of any text, however broken, with entities decoded and implied
// elements in place. Only the first kLongestPage characters are read.
class HtmlTree {
public:
    // Beyond the largest page the help panel fetches.
    static constexpr qsizetype kLongestPage = 1024 * 1024;

    explicit HtmlTree(const QString& html);
    ~HtmlTree();
    HtmlTree(HtmlTree&&) noexcept;
    HtmlTree& operator=(HtmlTree&&) noexcept;

    // The root element (html), or nullptr for a page with none.
    _xmlNode* root() const;

private:
    struct FreeDocument {
        void operator()(_xmlDoc* document) const;
    };
    std::unique_ptr<_xmlDoc, FreeDocument> document_;
};

}  // namespace ui

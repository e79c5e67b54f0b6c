#pragma once

#include <QString>
#include <memory>

struct _xmlDoc;
struct _xmlNode;

namespace ui {

// A page parsed by libxml2's HTML parser: the tree a browser-like reader
// makes of any text, however broken, with entities decoded and implied
// elements in place. Only the first kLongestPage characters are read.
//
// Some shapes cost the parser time that grows with their square (a tag of
// thousands of attributes, thousands of end tags matched against thousands
// of open elements). A tag keeps its first kMostAttributes attributes, and
// the page is fed to the parser in pieces while the parsing thread's
// processor time lasts: past `mostParseMs`, the tree holds what was read.
class HtmlTree {
public:
    // Beyond the largest page the help panel fetches.
    static constexpr qsizetype kLongestPage = 1024 * 1024;
    // Ordinary tags carry a handful; a thousand takes the parser about a
    // millisecond to check for repeats.
    static constexpr int kMostAttributes = 256;

    HtmlTree(const QString& html, int mostParseMs);
    ~HtmlTree();
    HtmlTree(HtmlTree&&) noexcept;
    HtmlTree& operator=(HtmlTree&&) noexcept;

    // The root element (html), or nullptr for a page with none.
    _xmlNode* root() const;
    // True when the parser was stopped before the end of the page.
    bool stoppedEarly() const { return stoppedEarly_; }

private:
    struct FreeDocument {
        void operator()(_xmlDoc* document) const;
    };
    std::unique_ptr<_xmlDoc, FreeDocument> document_;
    bool stoppedEarly_ = false;
};

// `html` with each tag cut to its first `most` attributes; everything else
// as it is.
QByteArray withAttributesBounded(const QByteArray& html, int most);

}  // namespace ui

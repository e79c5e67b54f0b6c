#include "ui/widgets/HtmlTree.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <mutex>

namespace ui {
namespace {

// The parser's global tables are set up once, before any thread parses.
void initialiseParser() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// No network, no messages on the console, no second guess at the encoding
// from a <meta> of the page: the text is UTF-8 by the time it is here. No
// nesting limit either: the parser's own (256) drops everything after the
// element it stops at, where the page reader keeps deeper text in place.
// The parser builds the tree without recursion, whatever its depth.
constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                              HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC |
                              XML_PARSE_HUGE;

}  // namespace

HtmlTree::HtmlTree(const QString& html) {
    initialiseParser();
    const QByteArray bytes = html.left(kLongestPage).toUtf8();
    document_.reset(
        htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8", kParseOptions));
}

HtmlTree::~HtmlTree() = default;
HtmlTree::HtmlTree(HtmlTree&&) noexcept = default;
HtmlTree& HtmlTree::operator=(HtmlTree&&) noexcept = default;

void HtmlTree::FreeDocument::operator()(_xmlDoc* document) const { xmlFreeDoc(document); }

_xmlNode* HtmlTree::root() const { return document_ ? xmlDocGetRootElement(document_.get()) : nullptr; }

}  // namespace ui

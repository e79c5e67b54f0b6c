#include "ui/widgets/HtmlTree.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/ThreadCpuTime.h"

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

// Small enough that the costliest piece (end tags each matched against
// tens of thousands of open elements) takes the parser some tens of
// milliseconds, so the time limit is kept to within that.
constexpr int kPieceBytes = 4096;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Copies one tag from `at` (its '<'), keeping its first `most` attributes;
// returns where the tag ended.
qsizetype copyTag(const QByteArray& html, qsizetype at, int most, QByteArray& out) {
    const qsizetype size = html.size();
    qsizetype i = at + 1;
    while (i < size && !isSpace(html[i]) && html[i] != '>' && html[i] != '/') ++i;
    out.append(html.constData() + at, i - at);
    int attributes = 0;
    while (i < size && html[i] != '>') {
        const qsizetype start = i;
        while (i < size && (isSpace(html[i]) || html[i] == '/')) ++i;
        if (i >= size || html[i] == '>') {
            out.append(html.constData() + start, i - start);
            break;
        }
        // name, then an optional = and value, quoted or not
        while (i < size && !isSpace(html[i]) && html[i] != '>' && html[i] != '=') ++i;
        qsizetype j = i;
        while (j < size && isSpace(html[j])) ++j;
        if (j < size && html[j] == '=') {
            ++j;
            while (j < size && isSpace(html[j])) ++j;
            if (j < size && (html[j] == '"' || html[j] == '\'')) {
                const qsizetype close = html.indexOf(html[j], j + 1);
                j = close < 0 ? size : close + 1;
            } else {
                while (j < size && !isSpace(html[j]) && html[j] != '>') ++j;
            }
            i = j;
        }
        if (++attributes <= most) out.append(html.constData() + start, i - start);
    }
    return i;
}

}  // namespace

QByteArray withAttributesBounded(const QByteArray& html, int most) {
    QByteArray out;
    out.reserve(html.size());
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype tag = html.indexOf('<', at);
        const bool startTag =
            tag >= 0 && tag + 1 < html.size() && std::isalpha(static_cast<unsigned char>(html[tag + 1]));
        if (!startTag) {
            const qsizetype end = tag < 0 ? html.size() : tag + 1;
            out.append(html.constData() + at, end - at);
            at = end;
            continue;
        }
        out.append(html.constData() + at, tag - at);
        at = copyTag(html, tag, most, out);
    }
    return out;
}

HtmlTree::HtmlTree(const QString& html, int mostParseMs) {
    initialiseParser();
    const QByteArray bytes = withAttributesBounded(html.left(kLongestPage).toUtf8(), kMostAttributes);
    htmlParserCtxtPtr parser =
        htmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    if (parser == nullptr) return;
    htmlCtxtUseOptions(parser, kParseOptions);
    const qint64 deadline = platform::threadCpuNs() + qint64(mostParseMs) * 1000000;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const int piece = static_cast<int>(std::min<qsizetype>(kPieceBytes, bytes.size() - at));
        htmlParseChunk(parser, bytes.constData() + at, piece, 0);
        at += piece;
        if (at < bytes.size() && platform::threadCpuNs() > deadline) {
            stoppedEarly_ = true;
            break;
        }
    }
    htmlParseChunk(parser, nullptr, 0, 1);
    document_.reset(parser->myDoc);
    parser->myDoc = nullptr;
    htmlFreeParserCtxt(parser);
}

HtmlTree::~HtmlTree() = default;
HtmlTree::HtmlTree(HtmlTree&&) noexcept = default;
HtmlTree& HtmlTree::operator=(HtmlTree&&) noexcept = default;

void HtmlTree::FreeDocument::operator()(_xmlDoc* document) const { xmlFreeDoc(document); }

_xmlNode* HtmlTree::root() const { return document_ ? xmlDocGetRootElement(document_.get()) : nullptr; }

}  // namespace ui

// Rebuilds each input as the page reader does before any lay-out: parsed
// by libxml2, rebuilt within the reader's limits, every length bounded, its
// sheets' rules kept within their budget. libFuzzer sees this code here,
// where the page reader process that runs it in the program is out of its
// sight. What is written must be bounded already: bounding it again changes
// nothing; a rebuild that costs its thread more than kMostRebuildNs ends
// the run (std::abort).
//
// Input: a page, decoded as a fetched page is (a legacy encoding its <meta>
// names included), then its sheets, as page_resources reads them
// (../page_resources/PageInput.h).
#include <libxml/tree.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../page_resources/PageInput.h"
#include "kits/PageText.h"
#include "platform/ThreadCpuTime.h"
#include "ui/widgets/HtmlTree.h"
#include "ui/widgets/PageLengths.h"
#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/StyleRules.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr qint64 kSlowdown = 10;
#else
constexpr qint64 kSlowdown = 1;
#endif
#else
constexpr qint64 kSlowdown = 1;
#endif
// The parse alone may take half a second of its thread's time; the rest of a
// rebuild is in step with what the parse made.
constexpr qint64 kMostRebuildNs = 3'000'000'000LL * kSlowdown;
// The check's own parse of the rebuilt page, which is not timed: long
// enough for all of any page the rebuild writes.
constexpr int kMostCheckParseMs = 60'000;

[[noreturn]] void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "page_rebuild: %s: %s\n", what, qPrintable(detail.left(300)));
    std::abort();
}

// What bounding a written style does again must be nothing.
void checkBounded(const QString& declarations) {
    const ui::BoundedText again = ui::boundedDeclarations(declarations);
    if (again.narrowed || again.text != declarations) fail("a style written unbounded", declarations);
}

// Every element's style attribute in the rebuilt page, read as a reader of
// it reads them: parsed by the same parser, so that a class or a text that
// holds `style="` is not taken for one.
void checkStyles(const ui::RebuiltPage& page) {
    const ui::HtmlTree tree(QStringLiteral("<html") + page.htmlAttributes + QStringLiteral("><body") +
                                page.bodyAttributes + QStringLiteral(">") + page.body +
                                QStringLiteral("</body></html>"),
                            kMostCheckParseMs);
    std::vector<xmlNode*> left{tree.root()};
    while (!left.empty()) {
        xmlNode* node = left.back();
        left.pop_back();
        for (; node != nullptr; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            if (xmlChar* style = xmlGetProp(node, reinterpret_cast<const xmlChar*>("style"))) {
                const QString declarations = QString::fromUtf8(reinterpret_cast<const char*>(style));
                xmlFree(style);
                checkBounded(declarations);
            }
            left.push_back(node->children);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> pieces = page_input::pieces(input);
    const qint64 start = platform::threadCpuNs();
    const ui::RebuiltPage page = ui::rebuildPage(kits::decodePage(pieces.first()), ui::ReaderLimits());
    ui::StyleBudget budget{ui::ReaderLimits().mostSelectors, ui::ReaderLimits().longestStyleSheets};
    QString kept;
    for (qsizetype at = 1; at < pieces.size(); ++at)
        kept += ui::keepSimpleRules(QString::fromUtf8(pieces[at]), budget).css;
    for (const ui::PageSheet& sheet : page.sheets)
        if (!sheet.linked) kept += ui::keepSimpleRules(sheet.text, budget).css;
    const qint64 spent = platform::threadCpuNs() - start;
    if (spent > kMostRebuildNs) fail("rebuild took, ns", QString::number(spent));
    checkStyles(page);
    static const QRegularExpression block(QStringLiteral("\\{([^}]*)\\}"));
    for (auto found = block.globalMatch(kept); found.hasNext();) checkBounded(found.next().captured(1));
    return 0;
}

/*
 * Bounds the HTML of a page in two passes, so that laying it out has a limited cost. The first
 * walks the markup piece by piece, writes tables nested too deep as plain lines, counts the
 * elements it keeps and stops at the first piece that does not fit. The second cuts the text of
 * the page's own style sheets, at the places the first one noted; it has to come second, because
 * the weight a sheet may have depends on the number of elements. What it leaves of that allowance
 * goes back with the page.
 */
#include "ui/widgets/PageCost.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/widgets/HtmlPieces.h"
#include "ui/widgets/StyleSheetCost.h"
#include "ui/widgets/TableNesting.h"

namespace ui {
namespace {

// What stands for a table tag left out: rows and tables on lines of their
// own, cells apart by a space.
QString flatTag(const HtmlPiece& tag) {
    // A flat table of one row with the cells a and b becomes a line break, " a b" and a line
    // break. Other tags give a null string, so they leave nothing behind and cost nothing.
    if (tag.kind == HtmlPiece::StartTag && tag.name == QLatin1String("tr")) return QStringLiteral("<br>");
    if (tag.kind == HtmlPiece::EndTag && tag.name == QLatin1String("table")) return QStringLiteral("<br>");
    if (tag.kind == HtmlPiece::StartTag &&
        (tag.name == QLatin1String("td") || tag.name == QLatin1String("th")))
        return QStringLiteral(" ");
    return {};
}

// The first pass: tables, length and layout work.
class PageCutter {
public:
    // The page and the limits are held by reference, so both must outlive the cutter.
    PageCutter(const QString& html, const PageLimits& limits)
        : html_(html), limits_(limits), tables_(limits.deepestTables) {}

    void run();

    QString out;
    // Where the text of each <style> is in `out`.
    std::vector<std::pair<qsizetype, qsizetype>> styleTexts;
    qint64 elements = 0;
    QStringList cuts;

private:
    bool text(const HtmlPiece& piece);
    bool tag(const HtmlPiece& piece);
    void cutHere(const QString& why, qsizetype at, int openTables);
    qint64 weight() const { return qint64{1} << tables_.depth(); }

    const QString& html_;
    const PageLimits& limits_;
    TableNesting tables_;
    // Work spent so far. text() and tag() compare with what is left before they add to it, so it
    // does not pass mostLayoutWork.
    qint64 work_ = 0;
    bool inStyle_ = false;
};

void PageCutter::run() {
    for (HtmlPieces pieces(html_); !pieces.atEnd();) {
        const HtmlPiece piece = pieces.next();
        const bool goOn = piece.kind == HtmlPiece::Text ? text(piece) : tag(piece);
        if (!goOn) break;
    }
    if (tables_.flattened())
        cuts.prepend(QStringLiteral("tables nested deeper than %1 shown flat").arg(limits_.deepestTables));
}

bool PageCutter::text(const HtmlPiece& piece) {
    qsizetype keep = std::min(piece.size(), limits_.longestPage - piece.begin);
    QString why;
    if (keep < piece.size()) why = QStringLiteral("longer than %1 characters").arg(limits_.longestPage);
    // The text of a style sheet is not laid out; the sheet is weighed later.
    if (!inStyle_ && keep > (limits_.mostLayoutWork - work_) / weight()) {
        // Rounded down so that the kept text fits: with 1,000 left and two tables open, a
        // character weighs 4 and 250 are kept.
        keep = (limits_.mostLayoutWork - work_) / weight();
        why = QStringLiteral("too costly to lay out");
    }
    // A cut between the two halves of a surrogate pair would leave a broken character, so the
    // first half goes too.
    if (keep > 0 && keep < piece.size() && html_.at(piece.begin + keep - 1).isHighSurrogate()) --keep;
    if (inStyle_) styleTexts.emplace_back(out.size(), keep);
    out += QStringView(html_).mid(piece.begin, keep);
    if (!inStyle_) work_ += keep * weight();
    if (why.isEmpty()) return true;
    // Without this end tag the note that cutHere() adds would be taken for style text.
    if (inStyle_) out += QLatin1String("</style>");
    cutHere(why, piece.begin + keep, tables_.depth());
    return false;
}

bool PageCutter::tag(const HtmlPiece& piece) {
    // Read before keep() is given the tag: a tag that does not fit is not written, so cutHere()
    // has to close the tables open ahead of it.
    const int openBefore = tables_.depth();
    if (piece.end > limits_.longestPage) {
        cutHere(QStringLiteral("longer than %1 characters").arg(limits_.longestPage), piece.begin,
                openBefore);
        return false;
    }
    const bool kept = piece.kind == HtmlPiece::Declaration || tables_.keep(piece);
    const QString flat = kept ? QString() : flatTag(piece);
    const qsizetype size = kept ? piece.size() : flat.size();
    const bool cell = piece.kind != HtmlPiece::Declaration && tables_.openedCell();
    const qint64 work = (size + (cell ? PageLimits::kCellWork : 0)) * weight();
    if (work > limits_.mostLayoutWork - work_) {
        cutHere(QStringLiteral("too costly to lay out"), piece.begin, openBefore);
        return false;
    }
    work_ += work;
    out += kept ? QStringView(html_).mid(piece.begin, piece.size()) : QStringView(flat);
    // The line break written for a flat row counts as an element, since style rules are tried on
    // it too; the space written for a cell does not.
    if ((kept && piece.kind == HtmlPiece::StartTag) || flat.startsWith(u'<')) ++elements;
    // A style sheet's text runs to the next tag; comments do not end it.
    if (piece.kind != HtmlPiece::Declaration)
        inStyle_ = piece.isTag(HtmlPiece::StartTag, QLatin1StringView("style")) && !piece.closed;
    return true;
}

void PageCutter::cutHere(const QString& why, qsizetype at, int openTables) {
    for (int i = 0; i < openTables; ++i) out += QLatin1String("</table>");
    out += QStringLiteral("<p>… [cut, %1 characters in all]</p>").arg(html_.size());
    cuts << QStringLiteral("%1, cut after %2 of %3 characters").arg(why).arg(at).arg(html_.size());
}

// The second pass: the page's own style sheets, within what the elements
// the first pass kept allow.
QString cutStyleSheets(const PageCutter& page, StyleAllowance& left, QStringList& cuts) {
    QString html;
    qsizetype copied = 0;
    qsizetype cutFrom = 0;
    qsizetype cutTo = 0;
    // The sheets draw on one allowance in page order, so a heavy early sheet leaves less for later
    // ones. Their places count from the start of page.out, which is why the result is built in a
    // string of its own.
    for (const auto& [begin, size] : page.styleTexts) {
        const QString css = page.out.mid(begin, size);
        const StyleSheetCut sheet = cutStyleSheet(css, left.weight, left.length);
        left.weight -= sheet.weight;
        left.length -= sheet.css.size();
        html += QStringView(page.out).mid(copied, begin - copied);
        html += sheet.css;
        copied = begin + size;
        if (sheet.cut) {
            cutFrom += css.size();
            cutTo += sheet.css.size();
        }
    }
    html += QStringView(page.out).mid(copied);
    if (cutFrom > 0)
        cuts << QStringLiteral("style sheets in the page cut from %1 to %2 characters")
                    .arg(cutFrom)
                    .arg(cutTo);
    return html;
}

}  // namespace

BoundedPage boundPageCost(const QString& html, const PageLimits& limits) {
    PageCutter page(html, limits);
    page.run();
    BoundedPage bounded;
    // Each rule is tried on each element, so the weight allowed is the work shared out among them:
    // 2,000,000 over 500 elements leaves 4,000. At least one is counted, or a page without
    // elements would divide by zero.
    bounded.sheetsLeft = {limits.mostStyleWork / std::max<qint64>(page.elements, 1),
                          limits.longestStyleSheets};
    bounded.cuts = page.cuts;
    bounded.html = cutStyleSheets(page, bounded.sheetsLeft, bounded.cuts);
    return bounded;
}

}  // namespace ui

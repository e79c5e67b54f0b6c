#include "ui/widgets/PageRebuild.h"

#include <libxml/tree.h>

#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "ui/widgets/DataPicture.h"
#include "ui/widgets/FontFamilies.h"
#include "ui/widgets/HtmlTree.h"
#include "ui/widgets/PageElements.h"
#include "ui/widgets/PageLengths.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StyleRules.h"

namespace ui {
namespace {

std::string_view nameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

QString textOf(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// The text of an attribute or element: its text children joined.
QString childText(const xmlNode* first) {
    QString text;
    for (const xmlNode* child = first; child != nullptr; child = child->next)
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            text += textOf(child->content);
    return text;
}

QString attribute(const xmlNode* element, std::string_view name) {
    for (const xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next)
        if (reinterpret_cast<const char*>(attr->name) == name) return childText(attr->children);
    return {};
}

char32_t firstCodePoint(QStringView text) {
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

QString attributeText(std::string_view name, const QString& value) {
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + escaped(value) + QLatin1Char('"');
}

// A colour as an attribute writes one: "#rgb", "#rrggbb" or a name, nothing
// that could carry more into a style.
bool isColour(const QString& value) {
    if (value.isEmpty() || value.size() > 32) return false;
    const qsizetype from = value.front() == QLatin1Char('#') ? 1 : 0;
    for (qsizetype at = from; at < value.size(); ++at) {
        const QChar c = value.at(at);
        const bool allowed = from == 1 ? std::isxdigit(c.unicode()) != 0 && c.unicode() < 128
                                       : (c.unicode() < 128 && c.isLetter());
        if (!allowed) return false;
    }
    return value.size() > from;
}

bool isSameFrameTarget(const QString& target) {
    const QString lower = target.trimmed().toLower();
    return lower.isEmpty() || lower == QLatin1String("_self") || lower == QLatin1String("_parent") ||
           lower == QLatin1String("_top");
}

// One element of the page being written, open until its content is done.
struct OpenElement {
    const xmlNode* node = nullptr;
    ElementKind kind = ElementKind::Transparent;
    // Written: its end tag is due. Flat: part of a table shown flat.
    bool written = false;
    bool flat = false;
    std::string_view shownAs;
};

// The grid of one written table, for the cells it lays out.
struct TableGrid {
    int rows = 0;
    int columns = 0;
    int rowColumns = 0;
};

class PageWriter {
public:
    PageWriter(const QString& html, const ReaderLimits& limits, const PicturesKnown& pictures)
        : limits_(limits),
          pictures_(pictures),
          missing_(pictures.missing.begin(), pictures.missing.end()),
          pageLength_(html.size()) {}

    // parsedInPart: the parser was stopped before the page's end.
    RebuiltPage write(const xmlNode* root, bool parsedInPart) {
        // Of a longer page only its start was read, which is written whole;
        // the note still ends it.
        const bool startOnly = pageLength_ > HtmlTree::kLongestPage || parsedInPart;
        if (pageLength_ > HtmlTree::kLongestPage)
            page_.cuts << QStringLiteral("cut at %1 characters of HTML").arg(HtmlTree::kLongestPage);
        if (parsedInPart)
            page_.cuts
                << QStringLiteral("read in part: parsing took more than %1 ms").arg(limits_.longestParseMs);
        if (root != nullptr) walk(root);
        while (!open_.empty()) leave();
        endAnonymousBlock(0);
        if (!dropped_.empty()) {
            QStringList names;
            for (const std::string& name : dropped_) names << QString::fromStdString(name);
            page_.simplified << QStringLiteral("left out with what they hold: ") +
                                    names.join(QStringLiteral(", "));
        }
        if (fontFamilies_.leftOut())
            page_.simplified
                << QStringLiteral("font families past the first %1 left out").arg(FontFamilies::kMost);
        page_.textInAll = textInAll(root);
        page_.textKept = textLength_;
        if (cut_ || startOnly) page_.body += cutNote(page_.textInAll);
        return std::move(page_);
    }

private:
    // The characters of text the page holds where it shows text, cut or
    // not: what its cut note counts.
    static qsizetype textInAll(const xmlNode* root) {
        qsizetype characters = 0;
        const xmlNode* node = root;
        while (node != nullptr) {
            bool inside = false;
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                characters += textOf(node->content).size();
            } else if (node->type == XML_ELEMENT_NODE) {
                const ElementKind kind = elementRule(nameOf(node)).kind;
                inside =
                    kind != ElementKind::Dropped && kind != ElementKind::Style && kind != ElementKind::Link;
            }
            if (inside && node->children != nullptr) {
                node = node->children;
                continue;
            }
            while (node != nullptr && node != root && node->next == nullptr) node = node->parent;
            if (node == nullptr || node == root) break;
            node = node->next;
        }
        return characters;
    }

    void walk(const xmlNode* root) {
        const xmlNode* node = root;
        while (node != nullptr && !cut_) {
            if (enter(node) && node->children != nullptr) {
                node = node->children;
                continue;
            }
            // Up to the next sibling, ending the elements left on the way.
            while (node != nullptr && !cut_) {
                if (!open_.empty() && open_.back().node == node) leave();
                if (node == root) return;
                if (node->next != nullptr) {
                    node = node->next;
                    break;
                }
                node = node->parent;
            }
        }
    }

    // Writes the start of `node`; true when its children are to be walked.
    bool enter(const xmlNode* node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            writeText(textOf(node->content));
            return false;
        }
        if (node->type != XML_ELEMENT_NODE) return false;
        const std::string_view name = nameOf(node);
        if (name == "html") page_.htmlAttributes = pageAttributes(node, false);
        if (name == "body") page_.bodyAttributes = pageAttributes(node, true);
        const ElementRule rule = elementRule(name);
        switch (rule.kind) {
            case ElementKind::Dropped:
                dropped_.emplace(name);
                return false;
            case ElementKind::Style:
                page_.sheets.push_back({false, childText(node->children)});
                addHeadingStyles(page_.sheets.back().text, limits_.longestStyle, headingStyles_);
                return false;
            case ElementKind::Link:
                takeLink(node);
                return false;
            default:
                break;
        }
        OpenElement element{node, rule.kind, false, false, rule.shownAs};
        if (rule.kind == ElementKind::Transparent || !mayWrite(element)) {
            open_.push_back(element);
            return true;
        }
        if (rule.kind == ElementKind::Empty) {
            writeEmpty(node, rule.shownAs);
            return false;
        }
        if (!countElement()) return false;
        element.written = true;
        if (startsALine(element)) {
            endAnonymousBlock(writtenDepth());
            blockStarts();
        } else {
            beforeInline();
        }
        open_.push_back(element);
        written_.push_back(rule.kind);
        if (rule.kind == ElementKind::Row) startRow();
        const QString headingStyle = headingAsBlock(node, sizedHeadingLevel(rule.shownAs));
        if (!headingStyle.isNull()) open_.back().shownAs = "div";
        startTag(node, open_.back().shownAs, rule.kind == ElementKind::Cell ? takeCell(node) : QString(),
                 false, headingStyle);
        if (rule.kind == ElementKind::Table) tables_.push_back({});
        if (rule.shownAs == "pre") ++inPre_;
        return true;
    }

    void leave() {
        const OpenElement element = open_.back();
        open_.pop_back();
        if (element.flat) {
            // A flat row's line break is an element of the page as any other.
            if (element.kind == ElementKind::Row && countElement()) page_.body += QStringLiteral("<br />");
            if (element.kind == ElementKind::Cell) writeText(QStringLiteral(" "));
            if (element.kind == ElementKind::Table) --flatTables_;
        }
        if (!element.written) return;
        endAnonymousBlock(writtenDepth());
        written_.pop_back();
        if (element.kind == ElementKind::Table) tables_.pop_back();
        if (element.shownAs == "pre") --inPre_;
        page_.body += QStringLiteral("</") + QLatin1String(element.shownAs) + QLatin1Char('>');
        if (startsALine(element)) blockEnds();
    }

    void blockStarts() {
        blockEnded_ = false;
        inlineInBlock_ = false;
        unbrokenRun_ = 0;
    }

    void blockEnds() {
        blockEnded_ = true;
        inlineInBlock_ = false;
        unbrokenRun_ = 0;
    }

    static bool isSpace(const QString& text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
    }

    // An element a browser lays out as a block of its own.
    static bool startsALine(const OpenElement& element) {
        if (element.kind != ElementKind::Kept) return element.kind != ElementKind::Transparent;
        static const std::set<std::string_view> blocks{
            "p",  "div", "li", "pre", "blockquote", "ul", "ol",     "dl",      "dt", "dd",
            "h1", "h2",  "h3", "h4",  "h5",         "h6", "center", "address", "hr"};
        return blocks.count(element.shownAs) != 0;
    }

    // Inline content after a block's end: the rich-text reader would add a
    // picture (after a div, text too) to the end of that block's last line,
    // where a browser starts a line of its own for it, in a block of its
    // own as wide as the others. A div gives it one, up to the next block or
    // the end of the element it is in: a line break would start the line
    // with an empty one, and leave it without the page's margins.
    void beforeInline() {
        if (blockEnded_ && anonymousDepth_ < 0 && countElement()) {
            page_.body += QStringLiteral("<div>");
            anonymousDepth_ = writtenDepth();
            unbrokenRun_ = 0;
        }
        blockEnded_ = false;
        inlineInBlock_ = true;
    }

    // Ends the block begun for inline content after a block's end, if it
    // is open `depth` elements in.
    void endAnonymousBlock(int depth) {
        if (anonymousDepth_ != depth) return;
        page_.body += QStringLiteral("</div>");
        anonymousDepth_ = -1;
    }

    // Whether `element` may be written here; marks flat table parts.
    bool mayWrite(OpenElement& element) {
        const int depth = writtenDepth();
        switch (element.kind) {
            case ElementKind::Table:
                if (flatTables_ > 0 || static_cast<int>(tables_.size()) >= limits_.deepestTables ||
                    depth + 3 > limits_.deepestElements) {
                    element.flat = true;
                    ++flatTables_;
                    noteOnce(
                        flatNoted_,
                        QStringLiteral("tables nested deeper than %1 shown flat").arg(limits_.deepestTables));
                    return false;
                }
                return true;
            case ElementKind::TableSection:
                return innermostWritten() == ElementKind::Table;
            case ElementKind::Row:
                element.flat = flatTables_ > 0;
                return !element.flat && (innermostWritten() == ElementKind::Table ||
                                         innermostWritten() == ElementKind::TableSection);
            case ElementKind::Cell:
                element.flat = flatTables_ > 0;
                return !element.flat && innermostWritten() == ElementKind::Row;
            default:
                if (depth < limits_.deepestElements) return true;
                noteOnce(deepNoted_, QStringLiteral("elements nested deeper than %1 kept as text")
                                         .arg(limits_.deepestElements));
                return false;
        }
    }

    int writtenDepth() const { return static_cast<int>(written_.size()); }

    ElementKind innermostWritten() const {
        return written_.empty() ? ElementKind::Transparent : written_.back();
    }

    bool countElement() {
        if (page_.elements >= limits_.mostElements) {
            cut(QStringLiteral("more than %1 elements").arg(limits_.mostElements));
            return false;
        }
        ++page_.elements;
        page_.elementDepths += writtenDepth() + 1;
        return true;
    }

    void writeEmpty(const xmlNode* node, std::string_view name) {
        const bool picture = name == "img";
        const QString source = picture ? attribute(node, "src").trimmed() : QString();
        if (picture && source.isEmpty()) return;  // nothing to show
        const QString alt = picture ? attribute(node, "alt").simplified() : QString();
        if (!alt.isEmpty() && !altSeen_.contains(source)) {
            altSeen_.insert(source);
            page_.picturesWithAlt << source;
        }
        // A picture that cannot be had shows its alt text, as in a browser.
        if (!alt.isEmpty() && missing_.contains(source)) return writeText(alt.left(limits_.longestAttribute));
        if (!countElement()) return;
        const QString box = picture ? pictureBox(node, source) : QString();
        if (name == "hr") {
            blockEnds();
        } else if (name == "br") {
            blockEnded_ = false;
            unbrokenRun_ = 0;
        } else {
            if (picture && inlineInBlock_ && !blockEnded_ && lastBoxWidth_ >= pictures_.textWidth &&
                pictures_.textWidth > 0 && countElement())
                page_.body += QStringLiteral("<br />");
            beforeInline();
        }
        startTag(node, name, box, true);
    }

    // The picture's width and height as the page gives them (attributes or
    // style, in pixels or in percent of the text's width), bounded; a side
    // it does not give comes from the picture's own size, once known.
    QString pictureBox(const xmlNode* node, const QString& source) {
        const PictureBox::Sides sides =
            PictureBox::sidesOf(pictureSide(node, "width"), pictureSide(node, "height"), pictureStyle(node),
                                double(pictures_.textWidth));
        if (sides.relative) page_.widthDependent = true;
        if (!sides.fixed() && !unsizedSeen_.contains(source)) {
            unsizedSeen_.insert(source);
            page_.unsizedPictures << source;
        }
        const QSize box = PictureBox::of(sides, pictures_.sizes.value(source));
        lastBoxWidth_ = box.width();
        return QStringLiteral(" width=\"%1\" height=\"%2\"").arg(box.width()).arg(box.height());
    }

    QString pictureStyle(const xmlNode* node) const {
        const QString style = attribute(node, "style");
        return style.size() > limits_.longestStyle ? QString() : style;
    }

    QString pictureSide(const xmlNode* node, std::string_view name) {
        for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
            if (reinterpret_cast<const char*>(attr->name) != name) continue;
            const QString value = childText(attr->children);
            if (value.size() > limits_.longestAttribute) return {};
            return bounded(boundedAttribute("img", name, value));
        }
        return {};
    }

    // The attributes of <html> or <body> kept; the colour of a body's text
    // goes into its style too, as the rich-text reader reads only that.
    QString pageAttributes(const xmlNode* node, bool isBody) {
        QString written;
        QString colour;
        QString style;
        for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
            const std::string_view attrName = reinterpret_cast<const char*>(attr->name);
            if (!keepsPageAttribute(attrName)) continue;
            const QString value = childText(attr->children).trimmed();
            if (attrName == "style") {
                if (value.size() <= limits_.longestStyle) style = value;
                continue;
            }
            if (value.size() > limits_.longestAttribute) continue;
            written += attributeText(attrName, value);
            if (isBody && attrName == "text" && isColour(value)) colour = QStringLiteral("color:") + value;
        }
        if (!colour.isEmpty()) style = style.isEmpty() ? colour : colour + QStringLiteral("; ") + style;
        if (!style.isEmpty()) written += attributeText("style", boundedStyle(style));
        return written;
    }

    // The style that shows a heading of `level` as a block, its size being
    // one the reader would not show on a heading; else a null string.
    QString headingAsBlock(const xmlNode* node, int level) {
        if (level == 0) return {};
        QString declarations = headingStyles_[level - 1];
        const QString own = attribute(node, "style").trimmed();
        if (!own.isEmpty() && own.size() <= limits_.longestStyle)
            declarations += (declarations.isEmpty() ? QString() : QStringLiteral("; ")) + own;
        const QString style = headingBlockStyle(level, declarations);
        if (!style.isNull())
            noteOnce(headingNoted_, QStringLiteral("headings with a size of their own written as blocks"),
                     page_.simplified);
        return style;
    }

    // `spans` are the cell's narrowed spans, written as attributes; a
    // non-null `style` is written in place of the element's own.
    void startTag(const xmlNode* node, std::string_view name, const QString& spans, bool empty = false,
                  const QString& style = {}) {
        QString tag = QLatin1Char('<') + QLatin1String(name);
        if (!style.isNull()) tag += attributeText("style", boundedStyle(style));
        for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
            const std::string_view attrName = reinterpret_cast<const char*>(attr->name);
            if (!keepsAttribute(name, attrName) || (!style.isNull() && attrName == "style")) continue;
            QString value = childText(attr->children);
            const qsizetype longest = longestValue(name, attrName, value);
            if (value.size() > longest) continue;
            if (attrName == "colspan" || attrName == "rowspan") continue;  // written by takeCell()
            if (name == "img" && (attrName == "width" || attrName == "height")) continue;  // pictureBox()
            // The box carries the picture's sides; the style does not size it again.
            if (name == "img" && attrName == "style") value = PictureBox::withoutSides(value);
            if (attrName == "style") value = boundedStyle(fontFamilies_.within(value));
            if (attrName == "face" && !fontFamilies_.admit(value)) continue;
            if (attrName == "class") value = firstClasses(value);
            value = bounded(boundedAttribute(name, attrName, value));
            tag += attributeText(attrName, value);
        }
        if (name == "a") takeAnchorTarget(node);
        page_.body += tag + spans + (empty ? QStringLiteral(" />") : QStringLiteral(">"));
    }

    // A picture the page carries itself may be as long as the page is.
    qsizetype longestValue(std::string_view element, std::string_view attrName, const QString& value) const {
        if (attrName == "style") return limits_.longestStyle;
        if (element == "img" && attrName == "src" && isDataPicture(QUrl(value.trimmed().left(5))))
            return HtmlTree::kLongestPage;
        return limits_.longestAttribute;
    }

    // A style as the layout can add its lengths up (PageLengths.h).
    QString boundedStyle(const QString& style) { return bounded(boundedDeclarations(style)); }

    QString bounded(const BoundedText& text) {
        noteBounding(text, page_.simplified);
        return text.text;
    }

    // The rich-text reader tries each class rule on each class an element
    // has: a thousand rules over elements of a thousand classes took the
    // trial lay-out 17 s. Real pages give an element a few.
    QString firstClasses(const QString& value) {
        const QStringList classes = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (classes.size() <= kMostClasses) return value;
        if (!classesNoted_)
            page_.simplified
                << QStringLiteral("classes past the first %1 of an element left out").arg(kMostClasses);
        classesNoted_ = true;
        return classes.mid(0, kMostClasses).join(QLatin1Char(' '));
    }

    void takeAnchorTarget(const xmlNode* node) {
        const QString href = attribute(node, "href");
        if (!href.isEmpty() && !isSameFrameTarget(attribute(node, "target"))) page_.newWindowLinks << href;
    }

    void takeLink(const xmlNode* node) {
        const QStringList rel = attribute(node, "rel").toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString href = attribute(node, "href").trimmed();
        if (rel.contains(QLatin1String("stylesheet")) && !href.isEmpty())
            page_.sheets.push_back({true, href});
    }

    void startRow() {
        TableGrid& grid = tables_.back();
        ++grid.rows;
        grid.rowColumns = 0;
        chargeCells(grid.columns);
    }

    // Counts the places the cell takes in its grid; gives its spans,
    // narrowed, as attributes.
    QString takeCell(const xmlNode* node) {
        const int columns = span(node, "colspan");
        const int rows = span(node, "rowspan");
        QString spans;
        if (columns > 1) spans += QStringLiteral(" colspan=\"%1\"").arg(columns);
        if (rows > 1) spans += QStringLiteral(" rowspan=\"%1\"").arg(rows);
        TableGrid& grid = tables_.back();
        grid.rowColumns += columns;
        if (grid.rowColumns > grid.columns) {
            chargeCells((grid.rowColumns - grid.columns) * grid.rows);
            grid.columns = grid.rowColumns;
        }
        chargeCells((rows - 1) * columns);
        return spans;
    }

    int span(const xmlNode* node, std::string_view name) {
        bool isNumber = false;
        const int value = attribute(node, name).trimmed().toInt(&isNumber);
        if (!isNumber || value <= 1) return 1;
        if (value > limits_.widestSpan)
            noteOnce(spanNoted_, QStringLiteral("spans wider than %1 narrowed").arg(limits_.widestSpan));
        return std::min(value, limits_.widestSpan);
    }

    // A nested table is laid out again for each pass over the table around
    // it: measured, its places cost about twice as much for each table it
    // is in.
    void chargeCells(int cells) {
        tableCells_ += qint64(cells) << (tables_.size() - 1);
        if (tableCells_ > limits_.mostTableCells)
            cut(QStringLiteral("tables of more than %1 cells").arg(limits_.mostTableCells));
    }

    void writeText(const QString& text) {
        if (text.isEmpty()) return;
        if (!isSpace(text)) beforeInline();
        QString shown;
        shown.reserve(text.size());
        // Where the text may be cut: after its last space, or failing one,
        // where its line may break, or failing that, between characters.
        qsizetype lastSpace = 0;
        qsizetype lastBreak = 0;
        QString why;
        const std::vector<bool> lineMayBreakBefore = lineBreaksOf(text);
        // Where a run too long to break goes on in a block of its own.
        std::vector<qsizetype> runSplits;
        // Whole characters as the reader sees them (a letter with its marks,
        // an emoji of several code points), so that no cut or count falls
        // inside one.
        for (const QStringView character : characters(text)) {
            const bool space =
                inPre_ > 0 ? character.contains(QLatin1Char('\n')) : character.front().isSpace();
            const bool mayBreak = lineMayBreakBefore[size_t(character.data() - text.data())];
            if (space)
                lastSpace = shown.size();
            else if (mayBreak)
                lastBreak = shown.size();
            if (textLength_ + character.size() > limits_.longestText) {
                why = QStringLiteral("text past %1 characters").arg(limits_.longestText);
                break;
            }
            if (space || mayBreak) unbrokenRun_ = 0;
            if (unbrokenRun_ >= kLongestUnbrokenRun && inPre_ == 0) {
                runSplits.push_back(shown.size());
                lastBreak = shown.size();
                unbrokenRun_ = 0;
            }
            shown += character;
            unbrokenRun_ += character.size();
            textLength_ += character.size();
        }
        if (!why.isEmpty()) {
            const qsizetype kept = lastSpace > 0 ? lastSpace : lastBreak;
            textLength_ -= shown.size() - kept;
            shown.truncate(kept);
        }
        writeSplitAt(shown, runSplits);
        if (!why.isEmpty()) cut(why);
    }

    // `text`, a new block begun at each of `splits` within it: an empty
    // block of its own ends the one before, and the rich-text reader goes
    // on in it as in the block it ended (its margins, alignment and
    // character format), where a line break would leave it the same block.
    void writeSplitAt(const QString& text, const std::vector<qsizetype>& splits) {
        qsizetype from = 0;
        for (const qsizetype at : splits) {
            // A cut where a block ends ends the text there.
            if (at >= text.size()) break;
            page_.body += escaped(text.mid(from, at - from)) + QStringLiteral("<div></div>");
            from = at;
        }
        page_.body += escaped(text.mid(from));
    }

    // Where a line of `text` may break: between words, and between the
    // letters of scripts written without spaces (Chinese, Japanese).
    static std::vector<bool> lineBreaksOf(const QString& text) {
        std::vector<bool> breaks(size_t(text.size()) + 1, false);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
            breaks[size_t(at)] = true;
        return breaks;
    }

    // `text` in grapheme clusters. A cluster longer than a run may be (a
    // letter under thousands of marks, which no script writes) is cut to
    // that length.
    std::vector<QStringView> characters(const QString& text) {
        std::vector<QStringView> clusters;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
            const QStringView cluster = QStringView(text).mid(start, end - start);
            start = end;
            if (cluster.size() <= kLongestCluster) {
                clusters.push_back(cluster);
                continue;
            }
            // Unicode's stream-safe text has at most 30 marks on a letter;
            // the layout shapes a longer pile at a cost that grows with its
            // square. Its first code points up to kLongestCluster are kept.
            qsizetype kept = 0;
            while (kept < cluster.size()) {
                const qsizetype length = QChar::requiresSurrogates(firstCodePoint(cluster.mid(kept))) ? 2 : 1;
                if (kept + length > kLongestCluster) break;
                kept += length;
            }
            clusters.push_back(cluster.left(kept));
            if (!pileNoted_)
                page_.simplified
                    << QStringLiteral("marks past %1 characters on one letter left out").arg(kLongestCluster);
            pileNoted_ = true;
        }
        return clusters;
    }

    void cut(const QString& why) {
        if (!cut_) page_.cuts << QStringLiteral("cut at ") + why;
        cut_ = true;
    }

    void noteOnce(bool& noted, const QString& what) { noteOnce(noted, what, page_.cuts); }
    static void noteOnce(bool& noted, const QString& what, QStringList& notes) {
        if (!noted) notes << what;
        noted = true;
    }

    // A character of more code units is cut (see characters()).
    static constexpr qsizetype kLongestCluster = 64;
    // A line whose text has no place to break (a run of letters with no
    // space, Latin and Hebrew letters in turn) is broken anywhere by the
    // lay-out, which looks through the rest of the run for a place for each
    // of its lines: the run costs it time that grows with its square, in
    // one call no trial can stop (100,000 letters: seconds). Past this many
    // characters such a run goes on in a block of its own, where a browser
    // would show it on one line: measured on a loaded machine, a block of
    // such a run costs the lay-out well under a millisecond of Latin letters
    // and about 30 ms of Latin and Hebrew in turn (4,096: 125 ms).
    static constexpr qsizetype kLongestUnbrokenRun = 2048;
    static constexpr int kMostClasses = 16;

    const ReaderLimits& limits_;
    const PicturesKnown& pictures_;
    const QSet<QString> missing_;
    const qsizetype pageLength_;
    RebuiltPage page_;
    std::vector<OpenElement> open_;
    // The kinds of the written elements among them, innermost last.
    std::vector<ElementKind> written_;
    std::vector<TableGrid> tables_;
    qsizetype textLength_ = 0;
    qint64 tableCells_ = 0;
    int flatTables_ = 0;
    int inPre_ = 0;
    bool cut_ = false;
    bool flatNoted_ = false;
    bool deepNoted_ = false;
    bool spanNoted_ = false;
    bool pileNoted_ = false;
    bool classesNoted_ = false;
    bool headingNoted_ = false;
    // The declarations the page's own sheets give each heading by name.
    HeadingStyles headingStyles_;
    std::set<std::string, std::less<>> dropped_;
    QSet<QString> unsizedSeen_;
    QSet<QString> altSeen_;
    FontFamilies fontFamilies_;
    // Where the writing stands: just after the end of a block, with inline
    // content in the current block; the width of the last picture's box.
    bool blockEnded_ = false;
    bool inlineInBlock_ = false;
    int lastBoxWidth_ = 0;
    // Characters written in the current block since the last place its
    // line may break: a space, a break between letters or a line break,
    // after which the lay-out's search for a place starts anew.
    qsizetype unbrokenRun_ = 0;
    // How many written elements the block begun for inline content after a
    // block's end is in; -1 when none is open.
    int anonymousDepth_ = -1;
};

}  // namespace

QString cutNote(qsizetype textInAll) {
    return QStringLiteral("<p>\u2026 [cut, %1 characters in all]</p>").arg(textInAll);
}

RebuiltPage rebuildPage(const QString& html, const ReaderLimits& limits, const PicturesKnown& pictures) {
    const HtmlTree tree(html, limits.longestParseMs);
    RebuiltPage page = PageWriter(html, limits, pictures).write(tree.root(), tree.stoppedEarly());
    return page;
}

}  // namespace ui

#include "ui/widgets/StyleRules.h"

#include "ui/widgets/PageLengths.h"

namespace ui {
namespace {

// A reader over the sheet's text that steps over comments and strings.
class SheetScanner {
public:
    explicit SheetScanner(const QString& css) : css_(css) {}

    bool atEnd() { return skipSpaceAndComments() >= css_.size(); }
    QChar peek() const { return css_.at(at_); }
    void step() { ++at_; }
    qsizetype position() const { return at_; }
    QString text(qsizetype from, qsizetype to) const { return css_.mid(from, to - from); }

    // Moves to the first of `stops` outside strings, comments and brackets
    // at this level, or to the end; returns its position.
    qsizetype findAtThisLevel(QStringView stops) {
        int depth = 0;
        while (at_ < css_.size()) {
            const QChar c = css_.at(at_);
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                skipString(c);
                continue;
            }
            if (c == QLatin1Char('/') && css_.mid(at_, 2) == QLatin1String("/*")) {
                skipComment();
                continue;
            }
            if (depth == 0 && stops.contains(c)) return at_;
            if (c == QLatin1Char('(') || c == QLatin1Char('[')) ++depth;
            if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0) --depth;
            ++at_;
        }
        return at_;
    }

    // With the scanner on '{': moves past its matching '}' and returns the
    // text between the two, or a null string when the block nests.
    QString block() {
        const qsizetype open = at_++;
        bool nested = false;
        int depth = 1;
        while (at_ < css_.size() && depth > 0) {
            const qsizetype stop = findAtThisLevel(u"{}");
            if (stop >= css_.size()) break;
            if (css_.at(stop) == QLatin1Char('{')) {
                ++depth;
                nested = true;
            } else {
                --depth;
            }
            ++at_;
        }
        if (nested || depth > 0) return {};
        return css_.mid(open + 1, at_ - open - 2);
    }

private:
    qsizetype skipSpaceAndComments() {
        while (at_ < css_.size()) {
            if (css_.at(at_).isSpace()) {
                ++at_;
            } else if (css_.mid(at_, 2) == QLatin1String("/*")) {
                skipComment();
            } else if (css_.mid(at_, 4) == QLatin1String("<!--")) {
                at_ += 4;
            } else if (css_.mid(at_, 3) == QLatin1String("-->")) {
                at_ += 3;
            } else {
                break;
            }
        }
        return at_;
    }
    void skipComment() {
        const qsizetype end = css_.indexOf(QLatin1String("*/"), at_ + 2);
        at_ = end < 0 ? css_.size() : end + 2;
    }
    void skipString(QChar quote) {
        for (++at_; at_ < css_.size(); ++at_) {
            const QChar c = css_.at(at_);
            if (c == QLatin1Char('\\')) {
                ++at_;
            } else if (c == quote || c == QLatin1Char('\n')) {
                ++at_;
                return;
            }
        }
    }

    const QString& css_;
    qsizetype at_ = 0;
};

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// A selector the reader matches, with its cost, or the reason it is not.
struct SelectorCheck {
    int cost = 0;
    QString leftOutAs;
};

// Reads the selector's parts and tests from the left.
class SelectorReader {
public:
    explicit SelectorReader(QStringView selector) : text_(selector.trimmed()) {}

    SelectorCheck check() {
        if (text_.isEmpty()) return unread();
        while (true) {
            if (!compound()) return unread();
            const qsizetype gapStart = at_;
            skipSpace();
            if (at_ == text_.size()) return {cost_, {}};
            if (text_.at(at_) == QLatin1Char('>')) {
                ++at_;
                skipSpace();
                cost_ += kChildStep;
            } else if (at_ == gapStart) {
                return unread();
            } else {
                cost_ += kAncestorWalk;
            }
        }
    }

private:
    // What a combinator adds for the elements it makes the reader look at
    // beyond the one matched, measured against a class test at the depths
    // ordinary pages nest to: a child combinator looks at the parent, a
    // descendant one at every ancestor until one matches.
    static constexpr int kChildStep = 2;
    static constexpr int kAncestorWalk = 4;

    // An element name or '*', then classes, ids and attribute tests.
    bool compound() {
        const qsizetype start = at_;
        if (at_ < text_.size() && text_.at(at_) == QLatin1Char('*')) ++at_;
        skipName();
        ++cost_;
        while (at_ < text_.size()) {
            const QChar mark = text_.at(at_);
            if (mark == QLatin1Char('.') || mark == QLatin1Char('#')) {
                ++at_;
                if (skipName() == 0) return false;
            } else if (mark == QLatin1Char('[')) {
                if (!attributeTest()) return false;
            } else {
                break;
            }
            ++cost_;
        }
        return at_ > start;
    }

    // [name], [name=value], [name~="value"], [name|=value].
    bool attributeTest() {
        ++at_;
        if (skipName() == 0) return false;
        if (at_ < text_.size() && (text_.at(at_) == QLatin1Char('~') || text_.at(at_) == QLatin1Char('|')))
            ++at_;
        if (at_ < text_.size() && text_.at(at_) == QLatin1Char('=')) {
            ++at_;
            if (at_ < text_.size() &&
                (text_.at(at_) == QLatin1Char('"') || text_.at(at_) == QLatin1Char('\''))) {
                const qsizetype close = text_.indexOf(text_.at(at_), at_ + 1);
                if (close < 0) return false;
                at_ = close + 1;
            } else if (skipName() == 0) {
                return false;
            }
        }
        if (at_ >= text_.size() || text_.at(at_) != QLatin1Char(']')) return false;
        ++at_;
        return true;
    }

    qsizetype skipName() {
        const qsizetype start = at_;
        while (at_ < text_.size() && isNameCharacter(text_.at(at_))) ++at_;
        return at_ - start;
    }
    void skipSpace() {
        while (at_ < text_.size() && text_.at(at_).isSpace()) ++at_;
    }

    SelectorCheck unread() const {
        for (const QChar c : text_) {
            if (c == QLatin1Char('+') || c == QLatin1Char('~'))
                return {0, QStringLiteral("selectors with sibling combinators left out")};
            if (c == QLatin1Char(':')) return {0, QStringLiteral("selectors with pseudo-classes left out")};
        }
        return {0, QStringLiteral("selectors the reader does not read left out")};
    }

    const QStringView text_;
    qsizetype at_ = 0;
    int cost_ = 0;
};

QString importAddress(QString prelude) {
    prelude = prelude.trimmed();
    if (prelude.startsWith(QLatin1String("url("), Qt::CaseInsensitive)) {
        const qsizetype close = prelude.indexOf(QLatin1Char(')'));
        prelude = prelude.mid(4, close < 0 ? -1 : close - 4).trimmed();
    }
    if (prelude.size() >= 2 &&
        (prelude.front() == QLatin1Char('"') || prelude.front() == QLatin1Char('\''))) {
        const qsizetype close = prelude.indexOf(prelude.front(), 1);
        prelude = prelude.mid(1, close < 0 ? -1 : close - 1);
    }
    return prelude.trimmed();
}

// Calls `take(prelude, declarations)` for each rule of `css` with a block
// of declarations that nests none, until it gives false, and
// `takeAt(prelude, isBlock)` for each @-rule.
template <typename Rule, typename AtRule>
void forEachRule(const QString& css, Rule take, AtRule takeAt) {
    SheetScanner scanner(css);
    while (!scanner.atEnd()) {
        if (scanner.peek() == QLatin1Char('}') || scanner.peek() == QLatin1Char(';')) {
            scanner.step();  // stray, as a browser steps over them
            continue;
        }
        const qsizetype start = scanner.position();
        const qsizetype stop = scanner.findAtThisLevel(u"{;");
        const QString prelude = scanner.text(start, stop).trimmed();
        const bool isBlock = stop < css.size() && css.at(stop) == QLatin1Char('{');
        const QString declarations = isBlock ? scanner.block() : QString();
        if (!isBlock && stop < css.size()) scanner.step();
        if (prelude.startsWith(QLatin1Char('@'))) {
            takeAt(prelude, isBlock);
            continue;
        }
        if (!isBlock || declarations.isNull() || declarations.contains(QLatin1Char('<')) ||
            prelude.contains(QLatin1Char('<')))
            continue;
        if (!take(prelude, declarations)) return;
    }
}

// Whether `text` ends in a backslash that escapes what follows it: written
// before a rule's '}', it leaves the rule open to Qt, which then reads the
// rules kept after it as its declarations, past their bounds.
bool endsInEscape(const QString& text) {
    qsizetype backslashes = 0;
    while (backslashes < text.size() && text.at(text.size() - 1 - backslashes) == QLatin1Char('\\'))
        ++backslashes;
    return backslashes % 2 == 1;
}

void noteOnce(QStringList& notes, const QString& note) {
    if (!notes.contains(note)) notes << note;
}

}  // namespace

KeptRules keepSimpleRules(const QString& css, StyleBudget& budget) {
    KeptRules kept;
    const auto takeAt = [&](const QString& prelude, bool isBlock) {
        if (!isBlock && prelude.startsWith(QLatin1String("@import"), Qt::CaseInsensitive))
            kept.imports << importAddress(prelude.mid(7));
        else if (!prelude.startsWith(QLatin1String("@charset"), Qt::CaseInsensitive))
            noteOnce(kept.simplified, QStringLiteral("@-rules other than @import left out"));
    };
    const auto take = [&](const QString& prelude, const QString& declarations) {
        QStringList selectors;
        int cost = 0;
        for (const QStringView selector : QStringView(prelude).split(QLatin1Char(','))) {
            const SelectorCheck check = SelectorReader(selector).check();
            if (!check.leftOutAs.isEmpty()) {
                noteOnce(kept.simplified, check.leftOutAs);
                continue;
            }
            selectors << selector.toString().simplified();
            cost += check.cost;
        }
        if (selectors.isEmpty()) return true;
        // Bounded as the rule is kept, so that no length in it can take the
        // layout past the height it can add up (PageLengths.h).
        const BoundedText bounded = boundedDeclarations(declarations.simplified());
        if (endsInEscape(bounded.text)) {
            noteOnce(kept.simplified, QStringLiteral("rules whose '}' is escaped left out"));
            return true;
        }
        const QString rule = selectors.join(QStringLiteral(", ")) + QStringLiteral(" {") + bounded.text +
                             QStringLiteral("}\n");
        if (cost > budget.selectorsLeft || rule.size() > budget.charactersLeft) {
            kept.cut = true;
            return false;
        }
        budget.selectorsLeft -= cost;
        budget.charactersLeft -= rule.size();
        kept.css += rule;
        noteBounding(bounded, kept.simplified);
        return true;
    };
    forEachRule(css, take, takeAt);
    return kept;
}

void addHeadingStyles(const QString& css, qsizetype longest, HeadingStyles& styles) {
    const auto take = [&](const QString& prelude, const QString& declarations) {
        for (const QStringView selector : QStringView(prelude).split(QLatin1Char(','))) {
            const QStringView name = selector.trimmed();
            if (name.size() != 2 || name.at(0).toLower() != QLatin1Char('h')) continue;
            const int level = name.at(1).digitValue();
            if (level < 1 || level > 6) continue;
            QString& style = styles[level - 1];
            const QString added = declarations.simplified();
            if (style.size() + added.size() + 2 > longest) continue;
            if (!style.isEmpty() && !style.endsWith(QLatin1Char(';'))) style += QLatin1String("; ");
            style += added;
        }
        return true;
    };
    forEachRule(css, take, [](const QString&, bool) {});
}

}  // namespace ui

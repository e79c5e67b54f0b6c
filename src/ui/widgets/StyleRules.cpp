#include "ui/widgets/StyleRules.h"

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

// An element name or '*', then classes and ids: nothing that looks at
// another element.
bool isSimpleSelector(QStringView selector) {
    selector = selector.trimmed();
    if (selector.isEmpty()) return false;
    qsizetype at = 0;
    if (selector.at(0) == QLatin1Char('*')) {
        ++at;
    } else {
        while (at < selector.size() && isNameCharacter(selector.at(at))) ++at;
    }
    while (at < selector.size()) {
        const QChar mark = selector.at(at);
        if (mark != QLatin1Char('.') && mark != QLatin1Char('#')) return false;
        const qsizetype nameStart = ++at;
        while (at < selector.size() && isNameCharacter(selector.at(at))) ++at;
        if (at == nameStart) return false;
    }
    return true;
}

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

}  // namespace

KeptRules keepSimpleRules(const QString& css, StyleBudget& budget) {
    KeptRules kept;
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
            if (!isBlock && prelude.startsWith(QLatin1String("@import"), Qt::CaseInsensitive))
                kept.imports << importAddress(prelude.mid(7));
            continue;
        }
        if (!isBlock || declarations.isNull() || declarations.contains(QLatin1Char('<'))) continue;
        QStringList selectors;
        for (const QStringView selector : QStringView(prelude).split(QLatin1Char(',')))
            if (isSimpleSelector(selector)) selectors << selector.trimmed().toString();
        if (selectors.isEmpty() || prelude.contains(QLatin1Char('<'))) continue;
        const QString rule = selectors.join(QStringLiteral(", ")) + QStringLiteral(" {") +
                             declarations.simplified() + QStringLiteral("}\n");
        if (selectors.size() > budget.selectorsLeft || rule.size() > budget.charactersLeft) {
            kept.cut = true;
            break;
        }
        budget.selectorsLeft -= static_cast<int>(selectors.size());
        budget.charactersLeft -= rule.size();
        kept.css += rule;
    }
    return kept;
}

}  // namespace ui

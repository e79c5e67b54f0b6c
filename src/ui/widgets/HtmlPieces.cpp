/*
 * Splits a page's HTML into consecutive text runs and tags by moving one position, pos_, forward
 * through the text. A caller has to check atEnd() before each next(), which reads the character at
 * pos_ unchecked. For a start tag, next() runs word(), attributes() and tagEnd() in that order,
 * each going on from where the last one stopped. Each piece begins where the one before it ended,
 * so together they cover the text without gaps.
 */
#include "ui/widgets/HtmlPieces.h"

#include <algorithm>

namespace ui {
namespace {

// The reader gives up on an entity this many characters in.
constexpr qsizetype kLongestEntity = 9;

// A slash ends the word only right before a '>': the unquoted value a/b stays whole, while in br/>
// the word is br and the slash is left for tagEnd() to see.
bool endsUnquotedWord(QChar c, QChar following) {
    return c == u'>' || (c == u'/' && following == u'>') || c == u'<' || c == u'=' || c.isSpace();
}

}  // namespace

bool HtmlPieces::at(QChar c, qsizetype ahead) const {
    return pos_ + ahead < html_.size() && html_.at(pos_ + ahead) == c;
}

void HtmlPieces::skipSpace() {
    while (pos_ < html_.size() && html_.at(pos_).isSpace()) ++pos_;
}

void HtmlPieces::skipPast(QChar c) {
    while (pos_ < html_.size() && html_.at(pos_++) != c) {
    }
}

HtmlPiece HtmlPieces::next() {
    HtmlPiece piece;
    piece.begin = pos_;
    if (html_.at(pos_) != u'<') {
        const qsizetype open = html_.indexOf(u'<', pos_);
        pos_ = open < 0 ? html_.size() : open;
        piece.end = pos_;
        return piece;
    }
    ++pos_;
    skipSpace();
    if (at(u'!')) {
        piece.kind = HtmlPiece::Declaration;
        declaration();
    } else if (at(u'/')) {
        piece.kind = HtmlPiece::EndTag;
        ++pos_;
        piece.name = word().toLower().trimmed();
        skipPast(u'>');
    } else {
        piece.kind = HtmlPiece::StartTag;
        piece.name = word().toLower();
        // Attributes only after a space, as the reader has it.
        if (pos_ < html_.size() && html_.at(pos_).isSpace()) attributes();
        tagEnd(piece);
    }
    // tagEnd() steps forward once more even when it found no '>', which leaves pos_ one past the
    // size; both positions are brought back here.
    piece.end = std::min(pos_, html_.size());
    pos_ = piece.end;
    return piece;
}

void HtmlPieces::declaration() {
    ++pos_;
    if (at(u'-') && at(u'-', 1)) {
        const qsizetype close = html_.indexOf(QLatin1String("-->"), pos_ + 2);
        pos_ = close < 0 ? html_.size() : close + 3;
        return;
    }
    skipPast(u'>');
}

void HtmlPieces::attributes() {
    while (pos_ < html_.size()) {
        skipSpace();
        if (at(u'>') || at(u'/')) return;
        // At a '<' word() consumes nothing, so without this return the loop would never end.
        // tagEnd() then skips whatever is left up to the '>'.
        if (word().isEmpty()) return;
        skipSpace();
        if (at(u'=')) {
            ++pos_;
            skipSpace();
            word();
        }
    }
}

void HtmlPieces::tagEnd(HtmlPiece& piece) {
    while (pos_ < html_.size() && html_.at(pos_) != u'>') {
        if (html_.at(pos_) == u'/') piece.closed = true;
        ++pos_;
    }
    ++pos_;
}

QString HtmlPieces::word() {
    QString text;
    if (at(u'"')) {
        ++pos_;
        while (pos_ < html_.size()) {
            const QChar c = html_.at(pos_++);
            if (c == u'"') break;
            text += c == u'&' ? entity() : QString(c);
        }
    } else if (at(u'\'')) {
        ++pos_;
        while (pos_ < html_.size()) {
            // For the first character of the value, pos_ - 2 is the opening quote, so this look
            // back stays inside the text.
            const QChar c = html_.at(pos_++);
            // A quote after a backslash does not end the value.
            if (c == u'\'' && html_.at(pos_ - 2) != u'\\') break;
            text += c;
        }
    } else {
        while (pos_ < html_.size()) {
            const QChar c = html_.at(pos_);
            const QChar following = pos_ + 1 < html_.size() ? html_.at(pos_ + 1) : QChar();
            if (endsUnquotedWord(c, following)) break;
            ++pos_;
            text += c == u'&' ? entity() : QString(c);
        }
    }
    return text;
}

// A character reference after its '&'. Only numeric ones are decoded: the
// named ones the reader knows stand for no letter of a tag's name, and a
// name with one in it matches no tag that counts here either way.
QString HtmlPieces::entity() {
    const qsizetype start = pos_;
    const qsizetype semicolon = html_.indexOf(u';', start);
    // pos_ does not move on this path: the '&' stands for itself and word() reads on with the
    // character after it. With the semicolon counted, a reference may be 9 characters long.
    if (semicolon < 0 || semicolon - start + 1 > kLongestEntity || !at(u'#')) return QStringLiteral("&");
    const QStringView reference = QStringView(html_).mid(start, semicolon - start);
    for (QChar c : reference) {
        if (c.isSpace()) return QStringLiteral("&");
    }
    QStringView digits = reference.mid(1);
    int base = 10;
    if (!digits.isEmpty() && digits.front().toLower() == u'x') {
        digits = digits.mid(1);
        base = 16;
    }
    bool ok = false;
    const uint code = digits.toUInt(&ok, base);
    if (!ok) return QStringLiteral("&");
    // Only a decoded number gets here: for #x41; the digits 41 in base 16 give 65, the letter A,
    // and reading resumes after the semicolon.
    pos_ = semicolon + 1;
    return code < 0x80 ? QString(QChar(code)) : QString(QChar::ReplacementCharacter);
}

}  // namespace ui

#pragma once

#include <QString>

namespace ui {

// One piece of a page's HTML: a run of text up to the next '<', or a whole
// tag, split the way the rich-text reader splits it.
struct HtmlPiece {
    enum Kind { Text, StartTag, EndTag, Declaration };

    Kind kind = Text;
    qsizetype begin = 0;
    qsizetype end = 0;  // one past the last character
    // A tag's name in lower case, as the reader reads it.
    QString name;
    // A start tag with a '/' after its attributes ("<br/>"): the reader ends
    // the element at once.
    bool closed = false;

    qsizetype size() const { return end - begin; }
    bool isTag(Kind tagKind, QLatin1StringView tagName) const { return kind == tagKind && name == tagName; }
};

// Reads a page piece by piece. Where a tag ends follows the reader of
// QTextDocument::setHtml() to the character, quotes, entities and stray '/'
// included, so that whatever is decided about a tag here is what the
// document gets.
class HtmlPieces {
public:
    explicit HtmlPieces(const QString& html) : html_(html) {}

    bool atEnd() const { return pos_ >= html_.size(); }
    HtmlPiece next();

private:
    bool at(QChar c, qsizetype ahead = 0) const;
    void skipSpace();
    void skipPast(QChar c);
    QString word();
    QString entity();
    void attributes();
    void declaration();
    void tagEnd(HtmlPiece& piece);

    const QString& html_;
    qsizetype pos_ = 0;
};

}  // namespace ui

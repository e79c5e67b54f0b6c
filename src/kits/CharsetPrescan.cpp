/*
 * Finds the encoding label an HTML page declares near its start, without building a document.
 * prescanCharset walks the bytes and decides at each position whether a comment, a <meta>, another
 * tag, other markup or a plain byte begins there. It shares its position with a Cursor, which
 * reads attributes and moves on past them. A <meta> is judged once its attributes are read, and
 * its content value goes through charsetOfContentType. An attribute cut off by the end of the
 * bytes is dropped.
 */
#include "kits/CharsetPrescan.h"

#include <QList>
#include <optional>

namespace kits {
namespace {

bool isSpace(char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// `word` (lower case) at `at`, in any case.
bool wordAt(const QByteArray& bytes, qsizetype at, const char* word) {
    for (; *word != '\0'; ++word, ++at) {
        if (at >= bytes.size() || lower(bytes[at]) != *word) return false;
    }
    return true;
}

struct Attribute {
    QByteArray name;
    QByteArray value;
};

// Walks the head of a page as a browser's prescan does.
struct Cursor {
    // Only a reference, so the bytes must outlive the cursor; prescanCharset keeps them in a
    // local.
    const QByteArray& bytes;
    qsizetype at = 0;

    bool atEnd() const { return at >= bytes.size(); }
    char here() const { return bytes[at]; }
    void skipSpaces() {
        while (!atEnd() && isSpace(here())) ++at;
    }

    // The next attribute of the tag under way; none at its '>' or at the
    // end of the bytes. Names and values come in lower case.
    std::optional<Attribute> attribute() {
        while (!atEnd() && (isSpace(here()) || here() == '/')) ++at;
        if (atEnd() || here() == '>') return std::nullopt;
        Attribute read;
        for (;;) {
            if (atEnd()) return std::nullopt;
            const char c = here();
            // An "=" ends the name only when the name has a character already; a leading one
            // becomes part of the name.
            if (c == '=' && !read.name.isEmpty()) {
                ++at;
                return withValue(std::move(read));
            }
            if (isSpace(c)) break;
            // The ">" stays unread, so the next call finds it and reports the end of the tag.
            if (c == '/' || c == '>') return read;
            read.name += lower(c);
            ++at;
        }
        skipSpaces();
        if (atEnd()) return std::nullopt;
        // Without "=" after the blanks this attribute has no value, and the cursor already stands
        // where the next one starts.
        if (here() != '=') return read;
        ++at;
        return withValue(std::move(read));
    }

    // Expects the cursor just behind the "=". A quoted value ends only at the same quote, so it
    // may hold blanks and ">". An unquoted one ends at a blank or ">", which makes the value in
    // "charset=>" empty.
    std::optional<Attribute> withValue(Attribute read) {
        skipSpaces();
        if (atEnd()) return std::nullopt;
        const char first = here();
        if (first == '"' || first == '\'') {
            for (++at; !atEnd(); ++at) {
                if (here() == first) {
                    ++at;
                    return read;
                }
                read.value += lower(here());
            }
            return std::nullopt;
        }
        for (; !atEnd(); ++at) {
            if (isSpace(here()) || here() == '>') return read;
            read.value += lower(here());
        }
        return std::nullopt;
    }

    // Past the attributes of a tag that is no <meta>.
    void skipTag() {
        while (!atEnd() && !isSpace(here()) && here() != '>') ++at;
        // Reading the attributes properly, not just searching for ">", keeps a "<meta
        // charset=...>" inside a quoted value from being taken for a tag.
        while (attribute()) {
        }
    }

    // The charset a <meta> declares, its name read already; "" when none.
    QByteArray metaCharset(const KnownEncoding& known) {
        QList<QByteArray> seen;
        bool contentTypePragma = false;
        // Unset until a label turns up, then true for one from content and false for one from
        // charset. It is weighed after the loop because http-equiv may stand before or after
        // content.
        std::optional<bool> needsPragma;
        std::optional<QByteArray> charset;
        while (const std::optional<Attribute> read = attribute()) {
            if (seen.contains(read->name)) continue;  // the first of a name counts
            seen << read->name;
            if (read->name == "http-equiv") {
                if (read->value == "content-type") contentTypePragma = true;
            } else if (read->name == "content" && !charset) {
                const QByteArray found = charsetOfContentType(read->value).trimmed();
                if (!found.isEmpty() && known(found)) {
                    charset = found;
                    needsPragma = true;
                }
            } else if (read->name == "charset") {
                // Replaces a label found in content, and a later content is no longer looked at,
                // so charset wins in either order. If its label is then refused, the whole <meta>
                // gives none.
                charset = read->value.trimmed();
                needsPragma = false;
            }
        }
        if (!needsPragma || (*needsPragma && !contentTypePragma)) return {};
        if (!charset || charset->isEmpty() || !known(*charset)) return {};
        return *charset;
    }
};

}  // namespace

QByteArray charsetOfContentType(const QByteArray& value) {
    const QByteArray text = value.toLower();
    qsizetype at = 0;
    for (;;) {
        at = text.indexOf("charset", at);
        if (at < 0) return {};
        at += qsizetype(sizeof("charset")) - 1;
        while (at < text.size() && isSpace(text[at])) ++at;
        // A "charset" without "=" does not end the search: "charset x; charset=utf-8" gives utf-8.
        if (at < text.size() && text[at] == '=') break;
    }
    for (++at; at < text.size() && isSpace(text[at]);) ++at;
    if (at >= text.size()) return {};
    const char first = text[at];
    if (first == '"' || first == '\'') {
        const qsizetype close = text.indexOf(first, at + 1);
        // A quote that is never closed gives no label.
        return close < 0 ? QByteArray() : text.mid(at + 1, close - at - 1);
    }
    qsizetype end = at;
    while (end < text.size() && !isSpace(text[end]) && text[end] != ';') ++end;
    return text.mid(at, end - at);
}

QByteArray prescanCharset(const QByteArray& page, const KnownEncoding& known) {
    // Everything below sees only this cut copy, so a construct running past the limit counts as
    // unfinished.
    const QByteArray head = page.left(kCharsetPrescanBytes);
    Cursor cursor{head};
    while (!cursor.atEnd()) {
        const qsizetype at = cursor.at;
        if (wordAt(head, at, "<!--")) {
            // "<!-->" closes itself: its dashes end it too.
            const qsizetype close = head.indexOf("-->", at + 2);
            if (close < 0) break;
            cursor.at = close + 3;
        } else if (wordAt(head, at, "<meta") && at + 5 < head.size() &&
                   (isSpace(head[at + 5]) || head[at + 5] == '/')) {
            // Skips "<meta" and the blank or slash after it. That sixth byte is tested because
            // "<metadata" must be handled as an ordinary tag.
            cursor.at = at + 6;
            const QByteArray charset = cursor.metaCharset(known);
            if (!charset.isEmpty()) return charset;
        } else if (head[at] == '<' && at + 1 < head.size() &&
                   (isLetter(head[at + 1]) ||
                    (head[at + 1] == '/' && at + 2 < head.size() && isLetter(head[at + 2])))) {
            // For a closing tag the cursor lands on the slash, which skipTag passes as part of the
            // name.
            cursor.at = at + 1;
            cursor.skipTag();
        } else if (wordAt(head, at, "<!") || wordAt(head, at, "</") || wordAt(head, at, "<?")) {
            // Tags with a letter were handled above, so a "</" that gets here has none after it
            // and is skipped up to the next ">".
            const qsizetype close = head.indexOf('>', at + 2);
            if (close < 0) break;
            cursor.at = close + 1;
        } else {
            ++cursor.at;
        }
    }
    return {};
}

}  // namespace kits

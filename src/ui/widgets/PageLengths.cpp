#include "ui/widgets/PageLengths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace ui {
namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The most a number may be in each kind of unit, for one kind of property.
struct Caps {
    // In px; an absolute unit counts as its px at 96 dpi, a unit the reader
    // does not know as px.
    double pixels;
    // In em, ex, rem or ch.
    double relative;
    double percent;
    // A number without a unit.
    double plain;
    // A count of steps, the same whatever the unit written.
    bool count = false;
};

// Margins, paddings, borders, spacings, indents. Qt counts an em as the
// font's height, 235 px at the largest font size, so 40 em is 9,400 px;
// it reads a percentage or a plain number of these as px.
constexpr Caps kLengthCaps{10000, 40, 10000, 10000};
// Widths and heights: a percentage is of the width there is.
constexpr Caps kExtentCaps{10000, 40, 1000, 10000};
// Qt reads a size in px or pt only; one in em or % would be of the size
// around it, and is held to ten times that should Qt ever read it.
constexpr Caps kFontSizeCaps{200, 10, 1000, 200};
// In the font shorthand a plain number is the weight, which Qt reads only
// as one of its own (100 to 900).
constexpr Caps kFontCaps{200, 10, 1000, kUnbounded};
// A plain number or a percentage is of the font's height: 4 times the
// height of the largest font is 940 px, and 2,000 lines of it 1.9 M px.
constexpr Caps kLineHeightCaps{400, 4, 400, 4};
// After the '/' of the font shorthand, its line height: within the font
// size's caps too, should a comment's slash ("/**/") be taken for it.
constexpr Caps kFontLineHeightCaps{200, 4, 400, 4};
// -qt-block-indent and -qt-list-indent: Qt indents by 40 px a step. It
// reads a name there as the number it knows it by ("none" is 39 steps), so
// a name there is not read at all.
constexpr Caps kIndentCaps{32, 32, 32, 32, true};
// The largest side the reader gives a picture.
constexpr Caps kPictureCaps{4096, 16, 1000, 4096};

enum class UnitKind { Absolute, Relative, Percent };

struct Unit {
    QLatin1String name;
    UnitKind kind;
    // px in one, for an absolute unit.
    double pixels;
};

const std::array<Unit, 12> kUnits = {{
    {QLatin1String("px"), UnitKind::Absolute, 1},
    {QLatin1String("pt"), UnitKind::Absolute, 96.0 / 72},
    {QLatin1String("pc"), UnitKind::Absolute, 16},
    {QLatin1String("in"), UnitKind::Absolute, 96},
    {QLatin1String("cm"), UnitKind::Absolute, 96 / 2.54},
    {QLatin1String("mm"), UnitKind::Absolute, 96 / 25.4},
    {QLatin1String("q"), UnitKind::Absolute, 96 / 101.6},
    {QLatin1String("em"), UnitKind::Relative, 0},
    {QLatin1String("ex"), UnitKind::Relative, 0},
    {QLatin1String("rem"), UnitKind::Relative, 0},
    {QLatin1String("ch"), UnitKind::Relative, 0},
    {QLatin1String("%"), UnitKind::Percent, 0},
}};

const Unit* knownUnit(QStringView name) {
    for (const Unit& unit : kUnits)
        if (name.compare(unit.name, Qt::CaseInsensitive) == 0) return &unit;
    return nullptr;
}

struct NamedCaps {
    QLatin1String property;
    const Caps* caps;
};

// The properties Qt's rich-text reader takes a length from, and those it
// knows as lengths but lays out without (widths and heights but for a
// picture's, border-spacing), should a later Qt read them.
const std::array<NamedCaps, 31> kProperties = {{
    {QLatin1String("margin"), &kLengthCaps},
    {QLatin1String("margin-top"), &kLengthCaps},
    {QLatin1String("margin-right"), &kLengthCaps},
    {QLatin1String("margin-bottom"), &kLengthCaps},
    {QLatin1String("margin-left"), &kLengthCaps},
    {QLatin1String("padding"), &kLengthCaps},
    {QLatin1String("padding-top"), &kLengthCaps},
    {QLatin1String("padding-right"), &kLengthCaps},
    {QLatin1String("padding-bottom"), &kLengthCaps},
    {QLatin1String("padding-left"), &kLengthCaps},
    {QLatin1String("border"), &kLengthCaps},
    {QLatin1String("border-top"), &kLengthCaps},
    {QLatin1String("border-right"), &kLengthCaps},
    {QLatin1String("border-bottom"), &kLengthCaps},
    {QLatin1String("border-left"), &kLengthCaps},
    {QLatin1String("border-width"), &kLengthCaps},
    {QLatin1String("border-top-width"), &kLengthCaps},
    {QLatin1String("border-right-width"), &kLengthCaps},
    {QLatin1String("border-bottom-width"), &kLengthCaps},
    {QLatin1String("border-left-width"), &kLengthCaps},
    {QLatin1String("border-spacing"), &kLengthCaps},
    {QLatin1String("text-indent"), &kLengthCaps},
    {QLatin1String("letter-spacing"), &kLengthCaps},
    {QLatin1String("word-spacing"), &kLengthCaps},
    {QLatin1String("width"), &kExtentCaps},
    {QLatin1String("height"), &kExtentCaps},
    {QLatin1String("min-width"), &kExtentCaps},
    {QLatin1String("max-width"), &kExtentCaps},
    {QLatin1String("min-height"), &kExtentCaps},
    {QLatin1String("max-height"), &kExtentCaps},
    {QLatin1String("font-size"), &kFontSizeCaps},
}};

const Caps* propertyCaps(const QString& name) {
    if (name == QLatin1String("font")) return &kFontCaps;
    if (name == QLatin1String("line-height")) return &kLineHeightCaps;
    if (name == QLatin1String("-qt-block-indent") || name == QLatin1String("-qt-list-indent"))
        return &kIndentCaps;
    for (const NamedCaps& named : kProperties)
        if (name == named.property) return named.caps;
    return nullptr;
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool isHexDigit(QChar c) {
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
bool isNewline(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f'); }
bool isCssSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || isNewline(c); }
// A character of a name as Qt's style sheet reader reads one.
bool isNameCharacter(QChar c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('_') ||
           c.unicode() >= 0x80;
}
bool isNameStart(QChar c) { return isAsciiLetter(c) || c == QLatin1Char('_') || c.unicode() >= 0x80; }

// ---------------------------------------------------------------------
// Numbers as Qt could read them

// A number Qt could take from a page, and the unit it would count it in.
struct Reading {
    double value = 0;
    // Null for a plain number.
    const Unit* unit = nullptr;
    // Letters after the number that name no unit the reader knows.
    bool unknownUnit = false;
};

double capFor(const Caps& caps, const Reading& reading) {
    if (caps.count) return caps.plain;
    if (reading.unknownUnit) return caps.pixels;
    if (reading.unit == nullptr) return caps.plain;
    switch (reading.unit->kind) {
        case UnitKind::Absolute:
            return caps.pixels / reading.unit->pixels;
        case UnitKind::Relative:
            return caps.relative;
        case UnitKind::Percent:
            return caps.percent;
    }
    return caps.plain;
}

// Not a number counts as past, as an infinite one does. A cap written in
// a unit of its own (150 pt) is read back within it, whatever the last
// bit of a division.
bool isPastCap(const Caps& caps, const Reading& reading) {
    return !(std::abs(reading.value) <= capFor(caps, reading) * (1 + 1e-9));
}

// The number Qt's own conversion reads from the whole of `text`, the one
// its rich-text reader uses; past the range of a double it reads infinity.
std::optional<double> qtNumber(QStringView text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok || std::isinf(value)) return value;
    return std::nullopt;
}

// What Qt may read from one of its tokens: the token whole as a plain
// number, or the token less a unit's name in that unit ("1e7px" is 1e7 px,
// "infem" infinite em).
bool anyReadingPastCap(QStringView token, const Caps& caps) {
    if (const std::optional<double> plain = qtNumber(token); plain && isPastCap(caps, Reading{*plain}))
        return true;
    for (const Unit& unit : kUnits) {
        if (token.size() <= unit.name.size() || !token.endsWith(unit.name, Qt::CaseInsensitive)) continue;
        const std::optional<double> value = qtNumber(token.chopped(unit.name.size()));
        if (value && isPastCap(caps, Reading{*value, &unit})) return true;
    }
    return false;
}

// The end of a number at `from`: sign, digits with a fraction, exponent;
// `from` when there is none.
qsizetype numberEnd(QStringView text, qsizetype from) {
    qsizetype at = from;
    if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-'))) ++at;
    const qsizetype digits = at;
    while (at < text.size() && isAsciiDigit(text[at])) ++at;
    if (at + 1 < text.size() && text[at] == QLatin1Char('.') && isAsciiDigit(text[at + 1])) {
        at += 2;
        while (at < text.size() && isAsciiDigit(text[at])) ++at;
    }
    if (at == digits) return from;
    if (at < text.size() && (text[at] == QLatin1Char('e') || text[at] == QLatin1Char('E'))) {
        qsizetype exponent = at + 1;
        if (exponent < text.size() &&
            (text[exponent] == QLatin1Char('+') || text[exponent] == QLatin1Char('-')))
            ++exponent;
        const qsizetype exponentDigits = exponent;
        while (exponent < text.size() && isAsciiDigit(text[exponent])) ++exponent;
        if (exponent > exponentDigits) at = exponent;
    }
    return at;
}

bool isUnitText(QStringView text) {
    if (text == QLatin1String("%")) return true;
    for (const QChar c : text)
        if (!isAsciiLetter(c)) return false;
    return true;
}

// A number and its unit making up the whole of `text`, spaces allowed
// between them (as inside a quoted value): "12px", "-1.5e3 em", "50%".
std::optional<Reading> numberWithUnit(QStringView text, QStringView* unitText = nullptr) {
    const qsizetype end = numberEnd(text, 0);
    if (end == 0) return std::nullopt;
    const QStringView unit = text.sliced(end).trimmed();
    if (!isUnitText(unit)) return std::nullopt;
    if (unitText != nullptr) *unitText = unit;
    const double value = text.first(end).toDouble();
    if (unit.isEmpty()) return Reading{value};
    const Unit* known = knownUnit(unit);
    return Reading{value, known, known == nullptr};
}

// ---------------------------------------------------------------------
// One value

QString numberText(double value) {
    // Down to a hundredth, so that the number written is within the cap.
    QString text = QString::number(std::floor(value * 100 + 1e-6) / 100, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

// The cap written in place of `run`: in its own unit when it is a number
// with a unit the reader knows, else in px (a count stays a count).
QString capText(QStringView run, const Caps& caps) {
    const QString sign = run.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString();
    QStringView unit;
    const std::optional<Reading> reading = numberWithUnit(run, &unit);
    if (reading && !reading->unknownUnit && std::isfinite(capFor(caps, *reading)))
        return sign + numberText(capFor(caps, *reading)) + unit.toString();
    if (caps.count) return sign + numberText(caps.plain);
    return sign + numberText(caps.pixels) + QStringLiteral("px");
}

// The end of Qt's name token at `at` (an optional '-', a letter, name
// characters), or `at` when none starts there.
qsizetype identifierEnd(QStringView text, qsizetype at) {
    qsizetype end = at;
    if (end < text.size() && text[end] == QLatin1Char('-')) ++end;
    if (end >= text.size() || !isNameStart(text[end])) return at;
    while (end < text.size() && isNameCharacter(text[end])) ++end;
    return end;
}

// The end of Qt's number token at `at`: digits, a fraction, then a unit's
// name (any name: "1e7px" is 1 with the unit "e7px", which Qt reads as
// 1e7 px) or '%'; `at` when none starts there.
qsizetype numberTokenEnd(QStringView text, qsizetype at) {
    qsizetype end = at;
    while (end < text.size() && isAsciiDigit(text[end])) ++end;
    if (end + 1 < text.size() && text[end] == QLatin1Char('.') && isAsciiDigit(text[end + 1])) {
        end += 2;
        while (end < text.size() && isAsciiDigit(text[end])) ++end;
    }
    if (end == at) return at;
    if (end < text.size() && text[end] == QLatin1Char('%')) return end + 1;
    return identifierEnd(text, end);
}

// Whether Qt could read from `run` a number past its cap: from any of the
// tokens it splits the run into, or from the run read whole.
bool runPastCap(QStringView run, const Caps& caps) {
    if (const std::optional<Reading> whole = numberWithUnit(run); whole && isPastCap(caps, *whole))
        return true;
    qsizetype at = 0;
    while (at < run.size()) {
        qsizetype end = numberTokenEnd(run, at);
        if (end == at) end = identifierEnd(run, at);
        if (end == at) {
            ++at;  // a sign, a dot or '%' standing alone
            continue;
        }
        if (anyReadingPastCap(run.sliced(at, end - at), caps)) return true;
        at = end;
    }
    return false;
}

bool isRunCharacter(QChar c) {
    return isNameCharacter(c) || c == QLatin1Char('.') || c == QLatin1Char('%') || c == QLatin1Char('+');
}

bool isQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

qsizetype spacesEnd(QStringView text, qsizetype at) {
    while (at < text.size() && isCssSpace(text[at])) ++at;
    return at;
}

// Text in quotes or in url(), which Qt reads whole, less a unit's name:
// "1000 em" in quotes is 1,000 em. Read from the front and given up at
// the first character out of place, so that reading the stretches from
// many quotes or url()s to one far end costs no more than the text.
bool quotedPastCap(QStringView content, const Caps& caps) {
    qsizetype at = spacesEnd(content, 0);
    if (at < content.size() && isQuote(content[at])) at = spacesEnd(content, at + 1);
    const qsizetype start = at;
    while (at < content.size() && isRunCharacter(content[at])) ++at;
    qsizetype end = at;
    at = spacesEnd(content, at);
    qsizetype unitEnd = at;
    while (unitEnd < content.size() &&
           (isAsciiLetter(content[unitEnd]) || content[unitEnd] == QLatin1Char('%')))
        ++unitEnd;
    if (unitEnd > at) {
        end = unitEnd;
        at = spacesEnd(content, unitEnd);
    }
    if (at < content.size() && isQuote(content[at])) at = spacesEnd(content, at + 1);
    if (at != content.size() || end == start) return false;
    const QStringView number = content.sliced(start, end - start);
    if (const std::optional<Reading> reading = numberWithUnit(number)) return isPastCap(caps, *reading);
    // Short words only: "inf", "nan" with a unit, as Qt reads them.
    return number.size() <= 16 && anyReadingPastCap(number, caps);
}

// Every stretch that is quoted or in url(), should Qt read it as one: from
// each quote to the next of its kind, from each "url(" to the next ')'.
bool anyQuotedPastCap(QStringView value, const Caps& caps) {
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
        for (qsizetype open = value.indexOf(quote); open >= 0;) {
            const qsizetype close = value.indexOf(quote, open + 1);
            const qsizetype end = close < 0 ? value.size() : close;
            if (quotedPastCap(value.sliced(open + 1, end - open - 1), caps)) return true;
            open = close;
        }
    }
    // The next ')', or the end once none is to come: each looked for once.
    qsizetype close = -1;
    for (qsizetype open = value.indexOf(QLatin1String("url("), 0, Qt::CaseInsensitive); open >= 0;
         open = value.indexOf(QLatin1String("url("), open + 4, Qt::CaseInsensitive)) {
        if (close < open) {
            close = value.indexOf(QLatin1Char(')'), open);
            if (close < 0) close = value.size();
        }
        if (quotedPastCap(value.sliced(open + 4, close - open - 4), caps)) return true;
    }
    return false;
}

struct BoundedValue {
    QString text;
    bool narrowed = false;
    bool unreadable = false;
};

// `value` with each run of number and name characters that Qt could read
// past its cap written as the cap. The runs are found whatever the quotes
// and comments around them: should Qt read a comment or a quote otherwise
// than this reader guesses, a number in it is bounded all the same. A run
// after a '/' is bounded by `afterSlash` (the font shorthand's line height).
BoundedValue boundedRuns(QStringView value, const Caps& caps, const Caps& afterSlash) {
    BoundedValue bounded;
    qsizetype copied = 0;
    qsizetype at = 0;
    bool slash = false;
    while (at < value.size()) {
        if (!isRunCharacter(value[at])) {
            if (value[at] == QLatin1Char('/'))
                slash = true;
            else if (!isCssSpace(value[at]))
                slash = false;
            ++at;
            continue;
        }
        qsizetype start = at;
        while (at < value.size() && isRunCharacter(value[at])) ++at;
        // After '#' is a colour, whose name characters are no length; what
        // follows them ("#1e7.5e9px": ".5e9px") Qt reads on its own.
        if (start > 0 && value[start - 1] == QLatin1Char('#'))
            while (start < at && isNameCharacter(value[start])) ++start;
        const QStringView run = value.sliced(start, at - start);
        const Caps& runCaps = slash ? afterSlash : caps;
        slash = false;
        if (run.isEmpty() || !runPastCap(run, runCaps)) continue;
        bounded.text += value.sliced(copied, start - copied);
        bounded.text += capText(run, runCaps);
        copied = at;
        bounded.narrowed = true;
    }
    if (bounded.narrowed) bounded.text += value.sliced(copied);
    return bounded;
}

// Whether `value` holds a name ("auto", "none"): a run of name characters
// that starts with a letter.
bool holdsName(QStringView value) {
    for (qsizetype at = 0; at < value.size(); ++at) {
        if (at > 0 && isRunCharacter(value[at - 1])) continue;
        const qsizetype start = value[at] == QLatin1Char('-') ? at + 1 : at;
        if (start < value.size() && isNameStart(value[start])) return true;
    }
    return false;
}

// `text` with each CSS escape decoded: up to six hex digits and one space
// after them, or the one character escaped.
QString decodedEscapes(QStringView text) {
    QString decoded;
    for (qsizetype at = 0; at < text.size();) {
        if (text[at] != QLatin1Char('\\') || at + 1 >= text.size()) {
            decoded += text[at++];
            continue;
        }
        qsizetype end = at + 1;
        while (end < text.size() && end < at + 7 && isHexDigit(text[end])) ++end;
        if (end == at + 1) {
            decoded += text[at + 1];
            at += 2;
            continue;
        }
        const char32_t code = text.sliced(at + 1, end - at - 1).toUInt(nullptr, 16);
        decoded += QString::fromUcs4(&code, 1);
        at = end < text.size() && isCssSpace(text[end]) ? end + 1 : end;
    }
    return decoded;
}

// The ways Qt may read text with escapes in it: as written, with each
// backslash dropped (as it reads a name), with each escape decoded.
std::array<QString, 3> escapeReadings(QStringView text) {
    return {text.toString(), text.toString().remove(QLatin1Char('\\')), decodedEscapes(text)};
}

// Whether `value` is one this reader does not bound but leaves out: with
// quoted text that reads as a number past its cap, or a name for a count.
bool isUnreadable(QStringView value, const Caps& caps) {
    return anyQuotedPastCap(value, caps) || (caps.count && holdsName(value));
}

// The value of one length property bounded, or unreadable: as above, or
// with an escape in it that any reading finds a number past its cap in
// (escapes are kept as written, font names in Chinese are written with
// them), or when bounding it once more would change it again (the cap
// written ran into what follows it).
BoundedValue boundedValue(QStringView value, const Caps& caps, const Caps& afterSlash) {
    const BoundedValue unreadable{{}, false, true};
    if (value.contains(QLatin1Char('\\'))) {
        for (const QString& reading : escapeReadings(value))
            if (isUnreadable(reading, caps) || boundedRuns(reading, caps, afterSlash).narrowed)
                return unreadable;
        return {};
    }
    if (isUnreadable(value, caps)) return unreadable;
    BoundedValue bounded = boundedRuns(value, caps, afterSlash);
    if (!bounded.narrowed) return bounded;
    if (boundedRuns(bounded.text, caps, afterSlash).narrowed || isUnreadable(bounded.text, caps))
        return unreadable;
    return bounded;
}

// ---------------------------------------------------------------------
// Declarations

enum class PieceKind { Space, Comment, String, Word, Mark };

struct Piece {
    PieceKind kind;
    qsizetype start;
    qsizetype end;
};

// Declarations in the pieces Qt's style sheet reader reads them in:
// comments, strings, names with their escapes, and single marks. A comment
// never closed is read on as marks and names, which may find a declaration
// Qt does not, never miss one it does; a quote never closed is noted, and
// what follows it read with suspicion (lengthsLeftOut()).
class DeclarationPieces {
public:
    explicit DeclarationPieces(QStringView text) : text_(text) {}

    std::vector<Piece> all() {
        std::vector<Piece> pieces;
        qsizetype at = 0;
        while (at < text_.size()) {
            const Piece piece = pieceAt(at);
            pieces.push_back(piece);
            at = piece.end;
        }
        return pieces;
    }

    // A quote was never closed. What Qt then reads is not worth following:
    // it has been seen to drop the declarations before the quote as well.
    bool unclosedQuote() const { return unclosedDouble_ >= 0 || unclosedSingle_ >= 0; }

private:
    Piece pieceAt(qsizetype at) {
        const QChar c = text_[at];
        if (isCssSpace(c)) {
            qsizetype end = at;
            while (end < text_.size() && isCssSpace(text_[end])) ++end;
            return {PieceKind::Space, at, end};
        }
        if (c == QLatin1Char('/') && at + 1 < text_.size() && text_[at + 1] == QLatin1Char('*')) {
            if (const qsizetype end = commentEnd(at); end > at) return {PieceKind::Comment, at, end};
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            if (const qsizetype end = stringEnd(at); end > at) return {PieceKind::String, at, end};
        }
        if (const qsizetype end = wordEnd(at); end > at) return {PieceKind::Word, at, end};
        return {PieceKind::Mark, at, at + 1};
    }

    // After "/*", past the first "*/"; `at` when none follows. Once none
    // follows a place, none follows a later one.
    qsizetype commentEnd(qsizetype at) {
        if (noCommentEndFrom_ >= 0 && at >= noCommentEndFrom_) return at;
        const qsizetype close = text_.indexOf(QLatin1String("*/"), at + 2);
        if (close >= 0) return close + 2;
        noCommentEndFrom_ = at;
        return at;
    }

    // Past the closing quote; `at` when a newline or the end comes first.
    // A later quote of the same kind before that newline is unclosed too
    // (the two scans see the same escapes from there), so each stretch is
    // scanned once.
    qsizetype stringEnd(qsizetype at) {
        const QChar quote = text_[at];
        qsizetype& unclosedUntil = quote == QLatin1Char('"') ? unclosedDouble_ : unclosedSingle_;
        if (at < unclosedUntil) return at;
        qsizetype end = at + 1;
        while (end < text_.size() && !isNewline(text_[end])) {
            if (text_[end] == quote) return end + 1;
            end += text_[end] == QLatin1Char('\\') ? 2 : 1;
        }
        unclosedUntil = std::min(end, text_.size());
        return at;
    }

    // Past a run of name characters and escapes ("\6d ", "\:"); `at` when
    // none starts there.
    qsizetype wordEnd(qsizetype at) const {
        qsizetype end = at;
        while (end < text_.size()) {
            if (isNameCharacter(text_[end])) {
                ++end;
            } else if (text_[end] == QLatin1Char('\\') && end + 1 < text_.size() &&
                       !isNewline(text_[end + 1])) {
                end = escapeEnd(end);
            } else {
                break;
            }
        }
        return end;
    }

    // Past the escape at `at`: up to six hex digits and one space after
    // them, or the one character escaped.
    qsizetype escapeEnd(qsizetype at) const {
        qsizetype end = at + 1;
        if (!isHexDigit(text_[end])) return end + 1;
        while (end < text_.size() && end < at + 7 && isHexDigit(text_[end])) ++end;
        if (end < text_.size() && isCssSpace(text_[end])) ++end;
        return end;
    }

    const QStringView text_;
    qsizetype noCommentEndFrom_ = -1;
    qsizetype unclosedDouble_ = -1;
    qsizetype unclosedSingle_ = -1;
};

// A declaration: the pieces [first, last).
struct Range {
    qsizetype first;
    qsizetype last;
};

// The declarations of `pieces`, split at each ';' outside brackets of any
// kind: Qt reads a function's arguments on past a ';' ("f(a;b) 3px" is one
// declaration, whose 3px is read), and skips a braced block whole. Split
// there, a value would end short of what Qt reads of it; a bracket never
// closed keeps the rest in one declaration.
std::vector<Range> declarationRanges(QStringView text, const std::vector<Piece>& pieces) {
    std::vector<Range> ranges;
    qsizetype first = 0;
    int depth = 0;
    for (qsizetype at = 0; at < static_cast<qsizetype>(pieces.size()); ++at) {
        if (pieces[at].kind != PieceKind::Mark) continue;
        const QChar c = text[pieces[at].start];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) ++depth;
        if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) && depth > 0) --depth;
        if (c != QLatin1Char(';') || depth > 0) continue;
        if (at > first) ranges.push_back({first, at});
        first = at + 1;
    }
    if (static_cast<qsizetype>(pieces.size()) > first)
        ranges.push_back({first, static_cast<qsizetype>(pieces.size())});
    return ranges;
}

// The caps of the length property named before the ':' at `colon`
// (spaces and comments between), or null.
const Caps* headCaps(QStringView text, const std::vector<Piece>& pieces, qsizetype first, qsizetype colon) {
    qsizetype name = colon - 1;
    while (name >= first &&
           (pieces[name].kind == PieceKind::Space || pieces[name].kind == PieceKind::Comment))
        --name;
    if (name < first || pieces[name].kind != PieceKind::Word) return nullptr;
    const Piece& word = pieces[name];
    for (const QString& property : escapeReadings(text.sliced(word.start, word.end - word.start)))
        if (const Caps* caps = propertyCaps(property.toLower())) return caps;
    return nullptr;
}

// What becomes of one declaration: kept, its value from `valueStart`
// written as `value`, or left out.
struct DeclarationBounds {
    bool leftOut = false;
    qsizetype valueStart = -1;
    BoundedValue value;
};

DeclarationBounds boundedDeclaration(QStringView text, const std::vector<Piece>& pieces, const Range& range) {
    const qsizetype first = range.first;
    const qsizetype last = range.last;
    DeclarationBounds bounds;
    const Caps* caps = nullptr;
    int lengthNames = 0;
    for (qsizetype at = first; at < last; ++at) {
        if (pieces[at].kind != PieceKind::Mark || text[pieces[at].start] != QLatin1Char(':')) continue;
        if (const Caps* named = headCaps(text, pieces, first, at)) {
            caps = named;
            bounds.valueStart = pieces[at].end;
            ++lengthNames;
        }
    }
    // Two properties in one declaration is none to Qt; a number between
    // them is not read for one of them only.
    if (lengthNames > 1) bounds.leftOut = true;
    if (lengthNames != 1) return bounds;
    const Caps& afterSlash = caps == &kFontCaps ? kFontLineHeightCaps : *caps;
    const qsizetype end = pieces[last - 1].end;
    bounds.value = boundedValue(text.sliced(bounds.valueStart, end - bounds.valueStart), *caps, afterSlash);
    bounds.leftOut = bounds.value.unreadable;
    return bounds;
}

// Where a quote is never closed: each declaration that names a length
// property anywhere in it, as written or with its escapes read, is left
// out whole, so that no way of reading the rest finds a length in it.
DeclarationBounds lengthsLeftOut(QStringView text, const std::vector<Piece>& pieces, const Range& range) {
    static const QLatin1String kNames[] = {
        QLatin1String("margin"), QLatin1String("padding"), QLatin1String("border"),  QLatin1String("width"),
        QLatin1String("height"), QLatin1String("indent"),  QLatin1String("spacing"), QLatin1String("font")};
    const QStringView declaration =
        text.sliced(pieces[range.first].start, pieces[range.last - 1].end - pieces[range.first].start);
    DeclarationBounds bounds;
    for (const QString& reading : escapeReadings(declaration))
        for (const QLatin1String name : kNames)
            bounds.leftOut = bounds.leftOut || reading.contains(name, Qt::CaseInsensitive);
    return bounds;
}

// ---------------------------------------------------------------------
// Attributes

// Qt reads a length attribute whole ("1e7", " 20 ") or, less a '%', as a
// percentage; a number with a unit is bounded as in a style.
std::optional<Reading> attributeReading(QStringView value) {
    const QStringView text = value.trimmed();
    if (std::optional<Reading> reading = numberWithUnit(text)) return reading;
    if (const std::optional<double> plain = qtNumber(text)) return Reading{*plain};
    if (text.endsWith(QLatin1Char('%'))) {
        if (const std::optional<double> percent = qtNumber(text.chopped(1)))
            return Reading{*percent, knownUnit(u"%")};
    }
    return std::nullopt;
}

const Caps* attributeCaps(std::string_view element, std::string_view attribute) {
    if (attribute == "width" || attribute == "height") return element == "img" ? &kPictureCaps : &kExtentCaps;
    if (attribute == "border" || attribute == "cellspacing" || attribute == "cellpadding")
        return &kLengthCaps;
    return nullptr;
}

}  // namespace

BoundedText boundedDeclarations(const QString& declarations) {
    DeclarationPieces scan(declarations);
    const std::vector<Piece> pieces = scan.all();
    const bool unclosedQuote = scan.unclosedQuote();
    BoundedText bounded;
    qsizetype copied = 0;
    for (const Range& range : declarationRanges(declarations, pieces)) {
        const DeclarationBounds bounds = unclosedQuote ? lengthsLeftOut(declarations, pieces, range)
                                                       : boundedDeclaration(declarations, pieces, range);
        if (!bounds.leftOut && !bounds.value.narrowed) continue;
        const qsizetype start = bounds.leftOut ? pieces[range.first].start : bounds.valueStart;
        bounded.text += QStringView(declarations).sliced(copied, start - copied);
        if (!bounds.leftOut) bounded.text += bounds.value.text;
        copied = pieces[range.last - 1].end;
        bounded.leftOut = bounded.leftOut || bounds.leftOut;
        bounded.narrowed = bounded.narrowed || bounds.value.narrowed;
    }
    if (!bounded.leftOut && !bounded.narrowed) return {declarations};
    bounded.text += QStringView(declarations).sliced(copied);
    return bounded;
}

BoundedText boundedAttribute(std::string_view element, std::string_view attribute, const QString& value) {
    const Caps* caps = attributeCaps(element, attribute);
    const std::optional<Reading> reading = caps == nullptr ? std::nullopt : attributeReading(value);
    if (!reading) return {value};
    // A picture is at least a pixel on each side.
    if (caps == &kPictureCaps && reading->value < 1 && reading->unit == nullptr && !reading->unknownUnit)
        return {QStringLiteral("1")};
    if (!isPastCap(*caps, *reading)) return {value};
    const QStringView text = QStringView(value).trimmed();
    if (numberWithUnit(text)) return {capText(text, *caps), true};
    const QString sign = reading->value < 0 ? QStringLiteral("-") : QString();
    return {sign + numberText(capFor(*caps, *reading)) +
                (reading->unit != nullptr ? QStringLiteral("%") : QString()),
            true};
}

void noteBounding(const BoundedText& bounded, QStringList& notes) {
    const QString narrowed = QStringLiteral("lengths past what the layout can add up narrowed");
    const QString leftOut = QStringLiteral("style declarations with lengths the reader cannot read left out");
    if (bounded.narrowed && !notes.contains(narrowed)) notes << narrowed;
    if (bounded.leftOut && !notes.contains(leftOut)) notes << leftOut;
}

}  // namespace ui

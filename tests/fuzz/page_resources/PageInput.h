#pragma once

// An input cut into a page and the pieces it names (pictures, style
// sheets), each expanded from its compact form.
//
//   page SEPARATOR piece1 SEPARATOR piece2 ...
//
// A piece or the page may hold runs written "=rep N[" unit "]rep=": the
// unit N times over. Seeds that stand for large pages stay small that way,
// and a few mutated bytes can grow a run as a hostile page would.
#include <QByteArray>
#include <QList>

namespace page_input {

inline const QByteArray kSeparator("\n=piece=\n");
inline const QByteArray kRunStart("=rep ");
inline const QByteArray kRunEnd("]rep=");
// As long as the longest page, sheet or picture a viewer takes in.
constexpr qsizetype kLongestPiece = 1100000;
constexpr int kMostPieces = 48;

// `text` with its runs written out, cut at kLongestPiece.
inline QByteArray expanded(const QByteArray& text) {
    QByteArray out;
    qsizetype at = 0;
    while (at < text.size() && out.size() < kLongestPiece) {
        const qsizetype run = text.indexOf(kRunStart, at);
        const qsizetype open = run < 0 ? -1 : text.indexOf('[', run);
        const qsizetype close = open < 0 ? -1 : text.indexOf(kRunEnd, open);
        if (close < 0) {
            out += text.mid(at);
            break;
        }
        out += text.mid(at, run - at);
        bool number = false;
        const qint64 count =
            text.mid(run + kRunStart.size(), open - run - kRunStart.size()).toLongLong(&number);
        const QByteArray unit = text.mid(open + 1, close - open - 1);
        if (!number || count < 0 || unit.isEmpty()) {
            out += text.mid(run, close + kRunEnd.size() - run);
        } else {
            const qint64 room = (kLongestPiece - out.size()) / unit.size() + 1;
            out += unit.repeated(static_cast<qsizetype>(std::min(count, room)));
        }
        at = close + kRunEnd.size();
    }
    return out.left(kLongestPiece);
}

// The page first, then the pieces, each expanded.
inline QList<QByteArray> pieces(const QByteArray& input) {
    QList<QByteArray> result;
    qsizetype at = 0;
    while (result.size() < kMostPieces) {
        const qsizetype next = input.indexOf(kSeparator, at);
        result << expanded(input.mid(at, next < 0 ? -1 : next - at));
        if (next < 0) break;
        at = next + kSeparator.size();
    }
    return result;
}

}  // namespace page_input

/*
 * Shortens text to 2000 UTF-16 units, or 1999 where the cut would split a surrogate pair.
 */
#include "kits/ReplyText.h"

namespace kits {

QString shownReplyText(const QString& text) {
    if (text.size() <= kLongestShownReply) return text;
    qsizetype cut = kLongestShownReply;
    if (text.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
    return text.left(cut) + QStringLiteral("… [cut, %1 characters in all]").arg(text.size());
}

}  // namespace kits

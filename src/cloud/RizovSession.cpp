#include "cloud/RizovSession.h"

namespace cloud {

QByteArray cutUtf8(const QByteArray& utf8, int maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    int end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so the cut falls between characters.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.left(end);
}

}  // namespace cloud

#include "kits/PageText.h"

#include <QSet>
#include <QStringDecoder>
#include <algorithm>

#include "kits/CharsetPrescan.h"
#include "kits/IconvDecode.h"

namespace kits {
namespace {

const QByteArray kUtf8("utf-8");

// Labels browsers read as windows-1252, a superset of Latin-1 that pages
// so labelled mostly are.
bool latinLabel(const QByteArray& label) {
    static const QSet<QByteArray> labels{
        "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
        "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
        "us-ascii",       "windows-1252", "x-cp1252"};
    return labels.contains(label);
}

// A label as a browser takes it, with UTF-8's aliases made one name.
QByteArray browserLabel(const QByteArray& declared) {
    const QByteArray label = declared.trimmed().toLower();
    if (latinLabel(label)) return QByteArrayLiteral("windows-1252");
    if (label == "utf-16") return QByteArrayLiteral("utf-16le");
    const auto builtIn = QStringConverter::encodingForName(label.constData());
    if (builtIn == QStringConverter::Utf8) return kUtf8;
    return label;
}

// Only names of encodings reach the decoders: no options, paths or blanks.
bool plainLabel(const QByteArray& label) {
    constexpr qsizetype kLongestLabel = 40;
    return !label.isEmpty() && label.size() <= kLongestLabel &&
           std::all_of(label.begin(), label.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                      c == ':';
           });
}

bool qtKnows(const QByteArray& label) { return QStringDecoder(label.constData()).isValid(); }

bool decoderAtHand(const QByteArray& declared) {
    const QByteArray label = browserLabel(declared);
    return plainLabel(label) && (qtKnows(label) || iconvKnows(label));
}

QByteArray byteOrderMarkEncoding(const QByteArray& page) {
    if (page.startsWith("\xEF\xBB\xBF")) return kUtf8;
    if (page.startsWith("\xFE\xFF")) return QByteArrayLiteral("utf-16be");
    if (page.startsWith("\xFF\xFE")) return QByteArrayLiteral("utf-16le");
    return {};
}

}  // namespace

QByteArray pageEncoding(const QByteArray& page, const QString& contentType) {
    const QByteArray marked = byteOrderMarkEncoding(page);
    if (!marked.isEmpty()) return marked;
    const QByteArray sent = charsetOfContentType(contentType.toLatin1());
    if (decoderAtHand(sent)) return browserLabel(sent);
    const QByteArray declared = browserLabel(prescanCharset(page, decoderAtHand));
    // A page whose <meta> could be read is no UTF-16: browsers take UTF-8.
    if (declared.startsWith("utf-16")) return kUtf8;
    return declared.isEmpty() ? kUtf8 : declared;
}

QString decodePage(const QByteArray& page, const QString& contentType) {
    const QByteArray encoding = pageEncoding(page, contentType);
    if (encoding == kUtf8) return QString::fromUtf8(page);
    QStringDecoder decoder(encoding.constData());
    if (decoder.isValid()) return decoder.decode(page);
    return iconvDecode(page, encoding).value_or(QString::fromUtf8(page));
}

}  // namespace kits

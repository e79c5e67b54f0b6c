#pragma once

#include <QByteArray>
#include <functional>

namespace kits {

// How much of a page is searched for a <meta> that names its encoding:
// browsers look no further, so a page cannot make them read far for it.
constexpr qsizetype kCharsetPrescanBytes = 1024;

// Whether a decoder is at hand for an encoding label.
using KnownEncoding = std::function<bool(const QByteArray& label)>;

// The label after "charset=" in a Content-Type value ("text/html;
// charset=windows-1251"), quoted or not, as found; "" when there is none.
QByteArray charsetOfContentType(const QByteArray& value);

// The encoding a page declares in its first kCharsetPrescanBytes bytes, by
// <meta charset> or <meta http-equiv="Content-Type" content="...">, in any
// case and quoting, skipping comments and the attributes of other tags as
// browsers do. Declarations of labels `known` refuses are passed over.
// Returns the label in lower case; "" when nothing usable is declared.
QByteArray prescanCharset(const QByteArray& page, const KnownEncoding& known);

}  // namespace kits

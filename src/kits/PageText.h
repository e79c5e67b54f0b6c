#pragma once

#include <QByteArray>
#include <QString>

namespace kits {

// The encoding a browser reads a page in: the one its byte order mark
// names, else the charset of the transfer's Content-Type header, else the
// one a <meta> in its first bytes declares (kits/CharsetPrescan.h); UTF-8
// when none names an encoding a decoder is at hand for. Lower case.
QByteArray pageEncoding(const QByteArray& page, const QString& contentType = {});

// The page as text in pageEncoding(): Qt's decoders first, the system's
// (iconv) for the encodings Qt lacks. UTF-8 pages come out exactly as
// QString::fromUtf8 makes them. Callers pass a page already held to their
// byte cap: decoding is one pass over it.
QString decodePage(const QByteArray& page, const QString& contentType = {});

}  // namespace kits

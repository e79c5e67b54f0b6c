#pragma once

#include <QString>

namespace StringHelpers {

// The line end of this platform: LF here, CR LF on Windows.
QString PlatformLineEnd();

// The number of lines: line ends (CR LF, CR or LF) plus one, so a text
// ending with a line end also counts the empty piece after it, and the
// empty text counts 1.
qint64 LineCount(const QString& text);

// Every line end (CR LF, a lone CR, a lone LF) replaced by the platform's
// line end, or by the given one. CR LF counts as one line end.
QString ReplaceLineEndings(const QString& text);
QString ReplaceLineEndings(const QString& text, const QString& lineEnd);

// "true" or "false", in lower case.
QString Str(bool value);
// The same text, unchanged.
QString Str(const QString& value);
inline QString Str(const char* value) { return QString::fromUtf8(value); }

}  // namespace StringHelpers

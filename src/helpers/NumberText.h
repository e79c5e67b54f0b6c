#pragma once

#include <QString>

// Locale-independent number texts: "." is always the decimal mark.
namespace NumberText {

// The shortest text that reads back as the same double; whole numbers come
// out as plain digits ("60", "-1").
QString FromDouble(double value);

// The number at the start of the text (optional sign, digits, optional
// fraction and exponent); whatever follows is ignored, and a text that does
// not start with a number gives 0. No blanks are skipped.
double LeadingDouble(const QString& text);

// True when the whole text is one number: optional sign, digits with an
// optional fraction, optional exponent. No blanks, no group separators.
bool IsNumeric(const QString& text);

// Cuts toward zero into the 64-bit range; NaN gives 0 and values beyond the
// range give its nearest end.
qint64 TruncateToInt64(double value);

}  // namespace NumberText

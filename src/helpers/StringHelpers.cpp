/*
 * Rewrites and counts line ends and gives texts for simple values. The counting and the platform
 * variant both go through the two-argument ReplaceLineEndings, so they agree on what a line end
 * is.
 */
#include "helpers/StringHelpers.h"

namespace StringHelpers {

QString PlatformLineEnd() {
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

qint64 LineCount(const QString& text) {
    // With one form left, counting LF is enough: "a\r\nb\rc" holds two line ends and gives 3.
    const QString normalised = ReplaceLineEndings(text, QStringLiteral("\n"));
    return normalised.count(QLatin1Char('\n')) + 1;
}

QString ReplaceLineEndings(const QString& text) { return ReplaceLineEndings(text, PlatformLineEnd()); }

QString ReplaceLineEndings(const QString& text, const QString& lineEnd) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            // Steps over the LF of a CR LF pair, which would otherwise add a second line end.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            result += lineEnd;
        } else if (c == QLatin1Char('\n')) {
            result += lineEnd;
        } else {
            result += c;
        }
    }
    return result;
}

QString Str(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString Str(const QString& value) { return value; }

}  // namespace StringHelpers

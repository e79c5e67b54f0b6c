/*
 * Strips logins out of an address held as text. TakeUrlCredentials matches the name and password
 * by pattern, decodes them and rebuilds the address, then lets WithoutUserInfo remove whatever
 * user-info the pattern did not cover.
 */
#include "updater/UrlCredentials.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace Tarn {

UrlCredentials TakeUrlCredentials(QString& url, Qt::CaseSensitivity schemeCase) {
    static const QRegularExpression kExact(QStringLiteral(R"(^(https?://)([^:/\x20@]+):([^:/\x20@]*)@(.*))"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression kAnyCase(
        kExact.pattern(), kExact.patternOptions() | QRegularExpression::CaseInsensitiveOption);
    UrlCredentials credentials;
    const QRegularExpressionMatch match = (schemeCase == Qt::CaseSensitive ? kExact : kAnyCase).match(url);
    if (match.hasMatch()) {
        credentials.found = true;
        // Decoding follows the split, so "p%40ss" can stand for "p@ss" without its "@" ending the
        // password.
        credentials.username = QUrl::fromPercentEncoding(match.captured(2).toUtf8());
        credentials.password = QUrl::fromPercentEncoding(match.captured(3).toUtf8());
        url = match.captured(1) + match.captured(4);
    }
    // This is needed after a match too: "a:b@c@host" loses "a:b@" to the pattern and "c@" here.
    url = WithoutUserInfo(url);
    return credentials;
}

QString WithoutUserInfo(const QString& url) {
    const qsizetype separator = url.indexOf(QLatin1String("://"));
    if (separator < 0) return url;
    const qsizetype authorityStart = separator + 3;
    qsizetype authorityEnd = url.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = url.indexOf(end, authorityStart);
        if (at >= 0) authorityEnd = std::min(authorityEnd, at);
    }
    // The search starts just before the authority's end, so an "@" in the path survives: after
    // "://", "a@b@host/p@q" becomes "host/p@q".
    const qsizetype lastAt = url.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (lastAt < authorityStart) return url;
    return url.left(authorityStart) + url.mid(lastAt + 1);
}

}  // namespace Tarn

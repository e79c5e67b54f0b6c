#include "core/LogFormat.h"

#include <QRegularExpression>
#include <cstdio>

namespace core {

QString sqlDateTime(const QDateTime& moment) {
    // Formatted by hand: it runs for every log line.
    const QDate date = moment.date();
    const QTime time = moment.time();
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(),
                                     date.month(), date.day(), time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text, length);
}

namespace {

// Member names whose values never reach a log.
const QString kSecretNames =
    QStringLiteral("key|auth|idToken|refreshToken|id_token|refresh_token|access_token|password|newPassword");

const QRegularExpression& assignmentPattern() {
    // name=value in a query string or form body; the name must not be the
    // tail of a longer word ("monkey=" stays).
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9_])(%1)=([^&\\s\"',;]+)").arg(kSecretNames),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& jsonMemberPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*\")((?:[^\"\\\\]|\\\\.)*)(\")").arg(kSecretNames),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& addressCredentialsPattern() {
    // The user name and password of scheme://user:password@host, also with
    // the slashes escaped as JSON may write them.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![A-Za-z0-9+.-])[A-Za-z][A-Za-z0-9+.-]*:(?:\\?/){2}([^/\\\s@"'<>?#]+)@)"));
    return pattern;
}

const QRegularExpression& bearerPattern() {
    static const QRegularExpression pattern(QStringLiteral("(Bearer\\s+)(\\S+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& webTokenPattern() {
    // Header.payload.signature, each Base64url; ID tokens look like this.
    static const QRegularExpression pattern(
        QStringLiteral("eyJ[A-Za-z0-9_-]{4,}\\.[A-Za-z0-9_-]{4,}\\.[A-Za-z0-9_-]*"));
    return pattern;
}

QString replaceGroup(const QString& text, const QRegularExpression& pattern, int group) {
    QString result;
    qsizetype copied = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += QStringView(text).mid(copied, match.capturedStart(group) - copied);
        result += QLatin1String(kSecretMask);
        copied = match.capturedEnd(group);
    }
    result += QStringView(text).mid(copied);
    return result;
}

}  // namespace

QString maskSecrets(const QString& line, const QStringList& knownSecrets) {
    QString masked = line;
    // Literal secrets first, while they are still whole.
    for (const QString& secret : knownSecrets) {
        if (secret.size() >= 8) masked.replace(secret, QLatin1String(kSecretMask));
    }
    // Cheap tests first: most lines hold none of the shapes.
    if (masked.contains(QLatin1Char('"'))) masked = replaceGroup(masked, jsonMemberPattern(), 2);
    if (masked.contains(QLatin1Char('='))) masked = replaceGroup(masked, assignmentPattern(), 2);
    if (masked.contains(QLatin1Char('@')) && masked.contains(QLatin1Char(':')))
        masked = replaceGroup(masked, addressCredentialsPattern(), 1);
    if (masked.contains(QLatin1String("bearer"), Qt::CaseInsensitive))
        masked = replaceGroup(masked, bearerPattern(), 2);
    if (masked.contains(QLatin1String("eyJ"))) masked.replace(webTokenPattern(), QLatin1String(kSecretMask));
    return masked;
}

}  // namespace core

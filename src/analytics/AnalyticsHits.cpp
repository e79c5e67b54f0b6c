/*
 * Builds the parameter list of a hit and turns a finished hit into text. A producer starts with
 * CommonHitParameters, appends one event, page view or timing group, and takes the log copy with
 * LogDataOf. Later the sender thread encodes the same list as a post body and flattens the reply
 * for the log. Order matters throughout, because both text forms walk the list from front to back.
 */
#include "analytics/AnalyticsHits.h"

#include <QCryptographicHash>
#include <limits>

#include "analytics/SystemIdentity.h"
#include "helpers/ParseParams.h"

namespace analytics {

namespace {

// Appends without looking for an existing name, so adding a parameter twice sends it twice. The
// value is copied out as UTF-8 bytes, leaving the hit independent of the QString.
void add(AnalyticsHit& hit, const char* name, const QString& value) {
    hit.push_back({name, value.toUtf8().toStdString()});
}

// Accounts the program's developers run it under; their hits are kept apart.
const char* const kDeveloperAccounts[] = {"dovrak", "dovrin"};

// Spelled out as ASCII ranges so the result can't vary with the C locale.
bool isFormSafe(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

// Works byte by byte on UTF-8, so "a b&é" becomes "a+b%26%C3%A9". The loop variable must stay
// unsigned: a negative char shifted right by four would index before kHex.
void appendFormEncoded(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (isFormSafe(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
}

}  // namespace

AnalyticsHit CommonHitParameters(const HitContext& context) {
    AnalyticsHit hit;
    add(hit, "v", QStringLiteral("1"));
    add(hit, "tid", context.trackingId);
    add(hit, "cid", context.clientId);
    add(hit, "ul", context.language);
    add(hit, "an", context.appName);
    add(hit, "av", ShortVersion(context.appVersion));
    add(hit, "cd1", QString::number(context.macMajorVersion));
    add(hit, "cd2", DeploymentName(context.userName));
    return hit;
}

void AddEventParameters(AnalyticsHit& hit, const QString& action, const QString& category,
                        const QString& value, const QString& label) {
    add(hit, "t", QStringLiteral("event"));
    add(hit, "ec", category);
    add(hit, "ea", action);
    // An empty label or value is left out of the hit entirely, not sent as a blank parameter.
    if (!label.isEmpty()) add(hit, "el", label);
    if (!value.isEmpty()) add(hit, "ev", value);
}

void AddPageViewParameters(AnalyticsHit& hit, const QString& executableFileName, const QString& page) {
    add(hit, "t", QStringLiteral("pageview"));
    add(hit, "dp", executableFileName + QLatin1Char('/') + page);
}

void AddTimingParameters(AnalyticsHit& hit, const QString& category, const QString& variable, qint64 seconds,
                         const QString& label) {
    qint64 milliseconds = 0;
    // Saturates instead of wrapping: 90 seconds gives 90000, while 10^16 seconds would exceed the
    // 64-bit range and is sent as the largest qint64.
    if (__builtin_mul_overflow(seconds, qint64{1000}, &milliseconds)) {
        milliseconds = seconds < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    add(hit, "t", QStringLiteral("timing"));
    add(hit, "utc", category);
    add(hit, "utv", variable);
    add(hit, "utt", QString::number(milliseconds));
    if (!label.isEmpty()) add(hit, "utl", label);
}

QString ShortVersion(const QString& version) {
    // "2.1 beta" gives "2.1"; a version without a blank passes whole, and one starting with a
    // blank gives an empty string.
    const qsizetype blank = version.indexOf(QLatin1Char(' '));
    return blank < 0 ? version : version.left(blank);
}

QString DeploymentName(const QString& userName) {
    for (const char* account : kDeveloperAccounts) {
        if (userName.compare(QLatin1String(account), Qt::CaseInsensitive) == 0) {
            return QStringLiteral("development");
        }
    }
    return QStringLiteral("production");
}

QString ComputeClientId(const QString& appName, const SystemIdentity& identity) {
    // The parts are joined without separators, and changing their order or content gives the same
    // machine a different id.
    const QString material =
        appName + identity.userName + identity.hostName + identity.machineId + identity.machineUuid;
    const QByteArray digest = QCryptographicHash::hash(material.toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toBase64());
}

std::string LogDataOf(const AnalyticsHit& hit) {
    QList<QPair<QString, QString>> pairs;
    pairs.reserve(static_cast<qsizetype>(hit.size()));
    for (const HitParameter& parameter : hit) {
        pairs.append({QString::fromStdString(parameter.name), QString::fromStdString(parameter.value)});
    }
    return ParseParams::ToParamsString(pairs).toStdString();
}

std::string FormEncode(const AnalyticsHit& hit) {
    std::string body;
    for (const HitParameter& parameter : hit) {
        // Every pair writes at least its '=', so the body is non-empty from the second pair on and
        // no '&' leads it.
        if (!body.empty()) body += '&';
        appendFormEncoded(body, parameter.name);
        body += '=';
        appendFormEncoded(body, parameter.value);
    }
    return body;
}

std::string ReplyLogText(std::string content) {
    for (char& c : content) {
        if (c == '\n' || c == '\r' || c == '\f') c = ' ';
    }
    return content;
}

}  // namespace analytics

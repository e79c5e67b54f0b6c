#pragma once

#include <QString>
#include <string>

#include "analytics/AnalyticsHit.h"

namespace analytics {

struct SystemIdentity;

// Everything a hit's common parameters are made of, gathered on the
// producer's thread.
struct HitContext {
    QString trackingId;
    QString clientId;
    QString language;
    QString appName;
    QString appVersion;
    int macMajorVersion = 0;
    QString userName;
};

// The eight common parameters, in the order the collection service expects
// them to be listed: v, tid, cid, ul, an, av, cd1, cd2.
AnalyticsHit CommonHitParameters(const HitContext& context);

// Type parameters, appended after the common ones.
void AddEventParameters(AnalyticsHit& hit, const QString& action, const QString& category,
                        const QString& value, const QString& label);
void AddPageViewParameters(AnalyticsHit& hit, const QString& executableFileName, const QString& page);
void AddTimingParameters(AnalyticsHit& hit, const QString& category, const QString& variable, qint64 seconds,
                         const QString& label);

// The version text up to its first blank.
QString ShortVersion(const QString& version);
// "development" for the developers' own accounts, "production" for everyone else.
QString DeploymentName(const QString& userName);
// The anonymous client id: Base64 of the SHA-1 of the app name and the
// machine's identity, 28 characters.
QString ComputeClientId(const QString& appName, const SystemIdentity& identity);

// Readable copy of a hit for the log: name="value" pairs separated by one
// blank, with backslashes doubled and double quotes escaped in the values.
std::string LogDataOf(const AnalyticsHit& hit);

// The rest runs on the sender thread, so it stays clear of Qt.

// application/x-www-form-urlencoded body of a hit, pairs in the hit's order.
std::string FormEncode(const AnalyticsHit& hit);
// The reply content as one log line: every LF, CR and FF becomes a blank.
std::string ReplyLogText(std::string content);

}  // namespace analytics

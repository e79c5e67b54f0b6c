#include "cloud/StartupReads.h"

#include "cloud/PathSegments.h"
#include "cloud/Quorvane_API.h"
#include "kits/ReadAhead.h"
#include "kits/ServiceSettings.h"

namespace cloud {

void readAheadStartupReads(const QString& userId, const QString& idToken, const QDate& today) {
    if (!isValidUserIdSegment(userId)) return;
    const kits::ServiceEndpoint database = kits::ServiceSettings::current().database();
    // Init's read on one worker, the main window's two on another, so that
    // neither waits behind the other on a slow network.
    kits::ReadAhead::start(database, {allSlotsPath(authQuery(idToken))}, Quorvane_API::kConnectTimeoutMs,
                           Quorvane_API::kIdleTimeoutMs);
    kits::ReadAhead::start(
        database, {memberPath(userId, authQuery(idToken)), datePath(dateSegment(today), authQuery(idToken))},
        Quorvane_API::kConnectTimeoutMs, Quorvane_API::kIdleTimeoutMs);
}

}  // namespace cloud

#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace BugReporter {

// Whether a host name resolves; the real one asks getaddrinfo. Tests
// replace it.
using HostLookup = std::function<bool(const QString& host)>;

HostLookup systemHostLookup();
// Replaces the lookup the vote uses; an empty one restores the system's.
void setHostLookup(HostLookup lookup);

// Looks every host up, one after the other; true when three or more resolve.
bool connectivityVote(const QStringList& hosts);

}  // namespace BugReporter

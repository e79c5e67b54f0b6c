/*
 * Counts how many host names resolve and turns the count into a yes or no. The lookup is a
 * replaceable function kept in one static slot, so setHostLookup must run before the
 * connectivityVote it should affect.
 */
#include "bugreport/ReachabilityVote.h"

#include <netdb.h>
#include <sys/socket.h>

namespace BugReporter {
namespace {

HostLookup& installedLookup() {
    static HostLookup lookup;
    return lookup;
}

}  // namespace

HostLookup systemHostLookup() {
    return [](const QString& host) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const QByteArray name = host.toUtf8();
        if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0) return false;
        freeaddrinfo(found);
        return true;
    };
}

void setHostLookup(HostLookup lookup) { installedLookup() = std::move(lookup); }

bool connectivityVote(const QStringList& hosts) {
    // An empty std::function tests false, which selects the system lookup.
    const HostLookup lookup = installedLookup() ? installedLookup() : systemHostLookup();
    int answered = 0;
    for (const QString& host : hosts) {
        if (lookup(host)) ++answered;
    }
    return answered >= 3;
}

}  // namespace BugReporter

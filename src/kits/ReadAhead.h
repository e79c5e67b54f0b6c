#pragma once

#include <QString>
#include <QStringList>

#include "kits/ServiceSettings.h"

namespace kits {

// GETs made before the code that needs them asks, so that the reads a start
// always makes travel while the program builds its windows instead of one
// after another on the main thread.
//
// start() sends its GETs one after another on a worker thread of its own
// (one per call), each over a new connection, trusting the service
// settings' roots. Later, a
// RestClient whose Connect() names the same service, with the same trusted
// roots, takes the connect outcome of one of those reads (one made in the
// last two seconds) instead of opening a connection; its first GET of
// exactly a read-ahead path (query included) gets that reply, and only that
// client gets it. Whatever else the client
// sends goes over a connection of its own. A reply nobody took within
// unusedAfterMs of its start is dropped.
class ReadAhead {
public:
    static constexpr int kUnusedAfterMs = 15000;

    static void start(const ServiceEndpoint& endpoint, const QStringList& pathsWithQuery,
                      int connectTimeoutMs, int idleTimeoutMs, int unusedAfterMs = kUnusedAfterMs);

    // Ends the reads under way within a fraction of a second, waits for their
    // threads and forgets every reply. Call before the program ends.
    static void stopAll();
};

}  // namespace kits

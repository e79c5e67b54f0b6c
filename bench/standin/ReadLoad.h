// Bookings and one-record reads of members, each every 50 ms, beside
// writers of 1 MiB records and clients reading all of a full /sessions,
// phase by phase: how long a member waits for the service while others
// write and read much.
#pragma once

#include <QString>

namespace bench {

// Runs the phases whose names hold `only` (all of them when it is empty).
void runReads(const char* label, const QString& binary, int phaseSeconds, const QString& only = {});

}  // namespace bench

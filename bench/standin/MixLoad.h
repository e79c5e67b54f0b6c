// Many clients at once for some minutes: members booking as the program
// does beside clients sending oversized writes and reads, members who write
// five times every 0.2 s and writers of large records of many keys and of
// deep bodies, measured for booking times, the stand-in's memory and its
// write-ahead log.
#pragma once

#include <QString>

namespace bench {

void runMix(const char* label, const QString& binary, int seconds);

}  // namespace bench

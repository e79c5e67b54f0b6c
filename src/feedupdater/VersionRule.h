#pragma once

#include <QString>

namespace feedupdater {

// True when candidate is a newer release than current. Each run of ASCII
// digits is one number, everything else only separates; the shorter list is
// padded with zeros, and on a tie the text with more numbers is newer.
// Numbers are compared by their digits, so runs of any length compare
// exactly instead of wrapping.
bool VersionIsNewer(const QString& current, const QString& candidate);

}  // namespace feedupdater

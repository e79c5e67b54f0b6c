// Many connections that are opened and send nothing, each given up after a
// second and opened again, beside a member reading their record and
// booking: how long the member's new connections wait to be taken.
#pragma once

#include <QString>

namespace bench {

void runSilent(const char* label, const QString& binary, int seconds);

}  // namespace bench

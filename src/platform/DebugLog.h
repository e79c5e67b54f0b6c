#pragma once

#include <QString>

namespace platform {

// The operating system's debug output channel (stderr here, through Qt's
// message handler, so a debugger or journal sees it).
void debugLog(const QString& message);

}  // namespace platform

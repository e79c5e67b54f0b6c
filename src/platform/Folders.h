#pragma once

#include <QString>

namespace platform {

// The user's application-data folder: $XDG_DATA_HOME, or ~/.local/share
// when that is unset or empty. The program keeps its own folder inside it.
QString applicationDataFolder();

// The folder of the program's executable (resources are installed beside it).
QString executableFolder();

}  // namespace platform

#pragma once

#include <QString>

namespace platform {

// The user's application-data folder: $XDG_DATA_HOME, or ~/.local/share
// when that is unset or empty. The program keeps its own folder inside it.
QString applicationDataFolder();

// Creates the folder (and any missing parents) when it does not exist; the
// folder itself is made readable by its owner only (0700). An existing
// folder owned by this user is narrowed to its owner; one owned by someone
// else keeps its rights. True when the folder exists afterwards. The one
// way the program makes its data folder, whoever comes first.
bool makeOwnerOnlyFolder(const QString& path);

// The folder of the program's executable (resources are installed beside it).
QString executableFolder();

}  // namespace platform

#pragma once

#include <QString>

namespace Tarn {

// The running executable's path; what the installer replaces.
QString TrueExecutableFile();
// Tests point it at a copy of the program; "" goes back to the real one.
void SetTrueExecutableFileForTesting(const QString& path);

}  // namespace Tarn

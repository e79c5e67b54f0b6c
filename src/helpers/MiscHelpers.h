#pragma once

#include <QString>

namespace MiscHelpers {

// The one-character text holding the carriage return (character 13).
inline QString CR() { return QStringLiteral("\r"); }

}  // namespace MiscHelpers

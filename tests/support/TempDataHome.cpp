/*
 * Moves XDG_DATA_HOME to a temporary folder after saving the old value, and on destruction
 * restores it or unsets it.
 */
#include "TempDataHome.h"

namespace testing_support {

TempDataHome::TempDataHome()
    : previous_(qgetenv("XDG_DATA_HOME")), hadPrevious_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
}

TempDataHome::~TempDataHome() {
    if (hadPrevious_)
        qputenv("XDG_DATA_HOME", previous_);
    else
        qunsetenv("XDG_DATA_HOME");
}

}  // namespace testing_support

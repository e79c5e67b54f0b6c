#pragma once

#include "platform/BackgroundWork.h"

namespace platform {

// Reads the system's font list and loads the image format plugins as
// background work, so the first window finds both ready instead of doing
// that work itself while the program signs in and loads its lists.
//
// Create it after the application object and destroy it before: the
// destructor waits for the work.
class GuiWarmUp {
public:
    GuiWarmUp();

private:
    BackgroundWork::Handle work_;
};

}  // namespace platform

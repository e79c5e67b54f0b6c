#pragma once

#include <thread>

namespace platform {

// Reads the system's font list and loads the image format plugins on a
// background thread, so the first window finds both ready instead of doing
// that work itself while the program signs in and loads its lists.
//
// Create it after the application object and destroy it before: the
// destructor waits for the thread.
class GuiWarmUp {
public:
    GuiWarmUp();
    ~GuiWarmUp();
    GuiWarmUp(const GuiWarmUp&) = delete;
    GuiWarmUp& operator=(const GuiWarmUp&) = delete;

private:
    std::thread thread_;
};

}  // namespace platform

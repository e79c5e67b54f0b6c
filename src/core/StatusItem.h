#pragma once

#include <QString>
#include <functional>

namespace core {

// Geometry of the status-bar icon: the image is shrunk to the menu bar's
// height and never enlarged.
struct StatusIconScale {
    double factor = 1.0;
    int width = 0;
    int height = 0;
    float length = 0.0f;  // the item's length in the status bar
};

StatusIconScale statusIconScale(int imageWidth, int imageHeight, int menuBarHeight);

// A step that acquires something is tried up to five times, pausing 100 ms
// before each retry. True as soon as an attempt succeeds.
bool retryStatusItemStep(const std::function<bool()>& attempt, const std::function<void(int ms)>& pause);

// The log line and box text of a failed step of building the status item
// (codes 1 to 7).
struct StatusItemFailure {
    QString logLine;
    QString boxText;
};
StatusItemFailure statusItemFailure(int code);

}  // namespace core

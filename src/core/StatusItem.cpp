#include "core/StatusItem.h"

#include <cmath>

namespace core {

StatusIconScale statusIconScale(int imageWidth, int imageHeight, int menuBarHeight) {
    StatusIconScale scale;
    if (imageHeight > 0 && menuBarHeight < imageHeight)
        scale.factor = static_cast<double>(menuBarHeight) / static_cast<double>(imageHeight);
    scale.width = static_cast<int>(std::trunc(imageWidth * scale.factor));
    scale.height = static_cast<int>(std::trunc(imageHeight * scale.factor));
    scale.length = static_cast<float>(imageWidth * scale.factor);
    return scale;
}

bool retryStatusItemStep(const std::function<bool()>& attempt, const std::function<void(int ms)>& pause) {
    constexpr int kAttempts = 5;
    constexpr int kPauseMs = 100;
    for (int i = 0; i < kAttempts; ++i) {
        if (i > 0) pause(kPauseMs);
        if (attempt()) return true;
    }
    return false;
}

StatusItemFailure statusItemFailure(int code) {
    QString line;
    switch (code) {
        case 1:
            line = QStringLiteral("New CGRectMBS failed - code 1");
            break;
        case 2:
            line = QStringLiteral("CreateImageForRect failed - code 2");
            break;
        case 3:
            line = QStringLiteral("img.Picture failed");
            break;
        case 4:
            line = QStringLiteral("New Picture failed - code 4");
            break;
        case 5:
            line = QStringLiteral("CGDisplayMBS.MainDisplay failed - code 5");
            break;
        case 6:
            line = QStringLiteral("image.ScaleMBS failed - code 6");
            break;
        case 7:
            line = QStringLiteral("image.mask.ScaleMBS failed - code 7");
            break;
        default:
            line = QStringLiteral("Status item failed - code ") + QString::number(code);
            break;
    }
    return {line, QStringLiteral("We are unable to create a status icon for some reason. Code ") +
                      QString::number(code)};
}

}  // namespace core

#include "ui/main/WindowPlacement.h"

#include <algorithm>

namespace mainwindow {
namespace {

// How much of the frame's top must stay on a screen to grab and move it.
constexpr int kGripWidth = 100;
constexpr int kGripHeight = 30;

bool gripVisible(const QRect& frame, const QRect& screen) {
    const QRect grip(frame.left(), frame.top(), std::min(frame.width(), kGripWidth * 3), kGripHeight);
    const QRect overlap = grip.intersected(screen);
    return overlap.width() >= std::min(kGripWidth, frame.width()) && overlap.height() >= kGripHeight / 2 &&
           frame.top() >= screen.top();
}

}  // namespace

QRect reachableFrame(const QRect& wanted, const QSize& minimum, const QList<QRect>& screens) {
    int maxWidth = 32000;
    int maxHeight = 32000;
    if (!screens.isEmpty()) {
        maxWidth = 0;
        maxHeight = 0;
        for (const QRect& screen : screens) {
            maxWidth = std::max(maxWidth, screen.width());
            maxHeight = std::max(maxHeight, screen.height());
        }
        maxWidth = std::max(maxWidth, minimum.width());
        maxHeight = std::max(maxHeight, minimum.height());
    }
    QRect frame(wanted.topLeft(), QSize(std::clamp(wanted.width(), minimum.width(), maxWidth),
                                        std::clamp(wanted.height(), minimum.height(), maxHeight)));
    if (screens.isEmpty()) return frame;
    for (const QRect& screen : screens) {
        if (gripVisible(frame, screen)) return frame;
    }
    // Off every screen: onto the screen it overlaps most, else the first.
    QRect target = screens.first();
    int bestArea = 0;
    for (const QRect& screen : screens) {
        const QRect overlap = frame.intersected(screen);
        const int area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            target = screen;
        }
    }
    const int left =
        std::clamp(frame.left(), target.left(), std::max(target.left(), target.right() - frame.width() + 1));
    const int top =
        std::clamp(frame.top(), target.top(), std::max(target.top(), target.bottom() - frame.height() + 1));
    frame.moveTo(left, top);
    return frame;
}

QPoint dialogContentPosition(const QSize& content, const QMargins& margins, const QRect& over,
                             const QRect& area) {
    const QSize frame = content.grownBy(margins);
    QPoint topLeft(over.left() + (over.width() - frame.width()) / 2,
                   over.top() + (over.height() - frame.height()) / 2);
    topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.left() + area.width() - frame.width())));
    topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.top() + area.height() - frame.height())));
    return topLeft + QPoint(margins.left(), margins.top());
}

}  // namespace mainwindow

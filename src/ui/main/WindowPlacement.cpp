/*
 * Works out window positions from plain rectangles, without touching a widget. reachableFrame
 * first makes the size sane, then accepts the wanted place if some screen shows enough of the
 * frame's top, and otherwise hands over to wholeFrameOnScreen. dialogContentPosition centres a
 * frame and returns the place of the content inside it.
 */
#include "ui/main/WindowPlacement.h"

#include <algorithm>

namespace mainwindow {
namespace {

// How much of the frame's top must stay on a screen to grab and move it.
constexpr int kGripWidth = 100;
constexpr int kGripHeight = 30;

bool gripVisible(const QRect& frame, const QRect& screen) {
    // For a frame 840 wide the strip is 300 by 30; at least 100 of its width and 15 of its height
    // must be on the screen, and the top edge must not lie above it.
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
        // std::clamp needs a lower bound no greater than the upper one, so the limits are raised
        // to the minimum where every screen is smaller.
        maxWidth = std::max(maxWidth, minimum.width());
        maxHeight = std::max(maxHeight, minimum.height());
    }
    QRect frame(wanted.topLeft(), QSize(std::clamp(wanted.width(), minimum.width(), maxWidth),
                                        std::clamp(wanted.height(), minimum.height(), maxHeight)));
    if (screens.isEmpty()) return frame;
    for (const QRect& screen : screens) {
        if (gripVisible(frame, screen)) return frame;
    }
    return wholeFrameOnScreen(frame, minimum, screens);
}

QRect wholeFrameOnScreen(const QRect& frame, const QSize& minimum, const QList<QRect>& screens) {
    if (screens.isEmpty()) return frame;
    QRect target = screens.first();
    int bestArea = 0;
    for (const QRect& screen : screens) {
        const QRect overlap = frame.intersected(screen);
        const int area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        // Strictly greater: on a tie the earlier screen stays, and with no overlap the first one
        // does.
        if (area > bestArea) {
            bestArea = area;
            target = screen;
        }
    }
    const QSize size(
        std::clamp(frame.width(), minimum.width(), std::max(minimum.width(), target.width())),
        std::clamp(frame.height(), minimum.height(), std::max(minimum.height(), target.height())));
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919 a window 840
    // wide may start at 1080 at most.
    const int left =
        std::clamp(frame.left(), target.left(), std::max(target.left(), target.right() - size.width() + 1));
    const int top =
        std::clamp(frame.top(), target.top(), std::max(target.top(), target.bottom() - size.height() + 1));
    return QRect(QPoint(left, top), size);
}

QPoint dialogContentPosition(const QSize& content, const QMargins& margins, const QRect& over,
                             const QRect& area) {
    const QSize frame = content.grownBy(margins);
    QPoint topLeft(over.left() + (over.width() - frame.width()) / 2,
                   over.top() + (over.height() - frame.height()) / 2);
    // The outer max comes last, so a frame larger than the area starts at the area's left edge.
    topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.left() + area.width() - frame.width())));
    topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.top() + area.height() - frame.height())));
    return topLeft + QPoint(margins.left(), margins.top());
}

}  // namespace mainwindow

/*
 * Repositions a container's controls for a new size, solving each axis separately from the
 * rectangles recorded at a reference size.
 */
#include "ui/timer/AnchoredLayout.h"

#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

// New start and length along one axis.
std::pair<int, int> anchoredSpan(int start, int length, bool lockStart, bool lockEnd, int designExtent,
                                 int extent) {
    // With start 10, length 80 and design extent 200 the end gap is 110. At extent 300, both locks
    // give length 180, and the end lock alone gives start 110.
    const int endGap = designExtent - (start + length);
    if (lockStart && lockEnd) return {start, std::max(0, extent - endGap - start)};
    if (lockEnd) return {extent - endGap - length, length};
    return {start, length};
}

}  // namespace

QRect anchoredRect(const QRect& rect, unsigned anchors, const QSize& designSize, const QSize& size) {
    const auto [x, width] = anchoredSpan(rect.x(), rect.width(), anchors & kLeft, anchors & kRight,
                                         designSize.width(), size.width());
    const auto [y, height] = anchoredSpan(rect.y(), rect.height(), anchors & kTop, anchors & kBottom,
                                          designSize.height(), size.height());
    return {x, y, width, height};
}

// Keeps the bare pointer, so the control must stay alive while the layout is used.
void AnchoredLayout::add(QWidget* control, unsigned anchors) {
    entries_.push_back({control, anchors, control->geometry()});
}

void AnchoredLayout::capture(const QSize& size) {
    designSize_ = size;
    for (Entry& entry : entries_) entry.rect = entry.control->geometry();
}

void AnchoredLayout::apply(const QSize& size) const {
    // Before capture() there is no valid reference size, so nothing moves.
    if (!designSize_.isValid()) return;
    // Works from the recorded rectangle, not the current geometry, so repeated resizes add no
    // drift.
    for (const Entry& entry : entries_)
        entry.control->setGeometry(anchoredRect(entry.rect, entry.anchors, designSize_, size));
}

}  // namespace ui

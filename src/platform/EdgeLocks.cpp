/*
 * Keeps controls at fixed distances from chosen edges of their parent. lock() records a control's
 * geometry and its parent's size and watches the parent; each resize of that parent then
 * recomputes its locked children from the recorded values.
 */
#include "platform/EdgeLocks.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace platform {

namespace {

// New start and length along one axis.
std::pair<int, int> lockedSpan(int start, int length, bool lockStart, bool lockEnd, int lockedExtent,
                               int extent) {
    // Start 150 and length 40 in an extent of 200 leave an end gap of 10. At 300, locking the end
    // alone moves the start to 250, while locking both stretches the length to 140. At 100, both
    // would give -60, held at 0.
    const int endGap = lockedExtent - (start + length);
    if (lockStart && lockEnd) return {start, std::max(0, extent - endGap - start)};
    if (lockEnd) return {extent - endGap - length, length};
    return {start, length};
}

}  // namespace

QRect lockedGeometry(const QRect& rect, int edges, const QSize& lockedParentSize, const QSize& parentSize) {
    const auto [x, width] = lockedSpan(rect.x(), rect.width(), edges & LockLeft, edges & LockRight,
                                       lockedParentSize.width(), parentSize.width());
    const auto [y, height] = lockedSpan(rect.y(), rect.height(), edges & LockTop, edges & LockBottom,
                                        lockedParentSize.height(), parentSize.height());
    return {x, y, width, height};
}

EdgeLocks::Locked EdgeLocks::measure(QWidget* control, int edges) {
    return {control, edges, control->geometry(), control->parentWidget()->size()};
}

void EdgeLocks::lock(QWidget* control, int edges) {
    if (!control || !control->parentWidget()) return;
    QWidget* parent = control->parentWidget();
    const bool watched = std::any_of(locked_.cbegin(), locked_.cend(), [parent](const Locked& l) {
        return l.control && l.control->parentWidget() == parent;
    });
    // One filter per parent is enough, since apply() goes through its locked children.
    if (!watched) parent->installEventFilter(this);
    locked_.insert(control, measure(control, edges));
    // Only the pointer's value is used here, as a key; the widget is already being destroyed.
    connect(control, &QObject::destroyed, this, [this, control] { locked_.remove(control); });
}

// Makes the present geometry the new reference; otherwise the next resize would undo a move made
// by code.
void EdgeLocks::relock(QWidget* control) {
    auto found = locked_.find(control);
    if (found == locked_.end() || !found->control) return;
    *found = measure(control, found->edges);
}

void EdgeLocks::relockAll() {
    for (auto it = locked_.begin(); it != locked_.end(); ++it) {
        if (it->control) *it = measure(it->control, it->edges);
    }
}

int EdgeLocks::edgesOf(const QWidget* control) const {
    const auto found = locked_.constFind(control);
    return found == locked_.cend() ? 0 : found->edges;
}

bool EdgeLocks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) apply(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void EdgeLocks::apply(QWidget* parent) {
    const QSize size = parent->size();
    for (const Locked& l : std::as_const(locked_)) {
        if (!l.control || l.control->parentWidget() != parent) continue;
        // Working from the recorded rectangle, not the current one, lets a control squeezed to 0
        // regain its size.
        l.control->setGeometry(lockedGeometry(l.rect, l.edges, l.parentSize, size));
    }
}

}  // namespace platform

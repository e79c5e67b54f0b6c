/*
 * Moves and stretches child widgets when their parent is resized. Locking records a control's
 * geometry and puts an event filter on its parent; a resize seen there recomputes that parent's
 * controls from the recorded numbers. Current geometry is not read on a resize, so a control
 * squeezed to nothing gets its size back when the parent grows again.
 */
#include "ui/main/EdgeLocks.h"

#include <QEvent>
#include <algorithm>

namespace mainwindow {

EdgeLocks::Distances EdgeLocks::measure(QWidget* control, int edges) {
    Distances d;
    d.control = control;
    d.edges = edges;
    const QRect g = control->geometry();
    const QSize parent = control->parentWidget()->size();
    d.left = g.x();
    d.top = g.y();
    d.width = g.width();
    d.height = g.height();
    // Uses x plus width because QRect::right() is one less. A control at 20, 100 wide, in a parent
    // of 300 gives 180.
    d.right = parent.width() - (g.x() + g.width());
    d.bottom = parent.height() - (g.y() + g.height());
    return d;
}

void EdgeLocks::lock(QWidget* control, int edges) {
    if (!control || !control->parentWidget()) return;
    QWidget* parent = control->parentWidget();
    // Checked before the insert below; afterwards the control itself would match and the filter
    // would never be installed.
    const bool watched = std::any_of(locked_.cbegin(), locked_.cend(), [parent](const Distances& d) {
        return d.control && d.control->parentWidget() == parent;
    });
    if (!watched) parent->installEventFilter(this);
    locked_.insert(control, measure(control, edges));
    // The key is a raw pointer, so the entry must go before another widget can reuse the address.
    connect(control, &QObject::destroyed, this, [this, control] { locked_.remove(control); });
}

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
    if (event->type() == QEvent::Resize) applyTo(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void EdgeLocks::applyTo(QWidget* parent) {
    const QSize size = parent->size();
    for (const Distances& d : std::as_const(locked_)) {
        if (!d.control || d.control->parentWidget() != parent) continue;
        int left = d.left;
        int width = d.width;
        if ((d.edges & LockLeft) && (d.edges & LockRight)) {
            // With left 20 and right 180 recorded, a parent of 400 gives a width of 200.
            width = std::max(0, size.width() - d.left - d.right);
        } else if (d.edges & LockRight) {
            left = size.width() - d.right - d.width;
        }
        int top = d.top;
        int height = d.height;
        if ((d.edges & LockTop) && (d.edges & LockBottom)) {
            height = std::max(0, size.height() - d.top - d.bottom);
        } else if (d.edges & LockBottom) {
            top = size.height() - d.bottom - d.height;
        }
        d.control->setGeometry(left, top, width, height);
    }
}

}  // namespace mainwindow

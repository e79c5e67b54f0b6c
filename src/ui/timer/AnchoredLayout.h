#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace ui {

// Window edges a control keeps its distance to when the window resizes.
enum Anchor : unsigned {
    kLeft = 1,
    kTop = 2,
    kRight = 4,
    kBottom = 8,
};

// The new geometry of a control that had `rect` in a container of
// `designSize`, now that the container is `size`. Locked to both opposite
// edges, the control stretches (never below 0); locked to one, it keeps
// that distance.
QRect anchoredRect(const QRect& rect, unsigned anchors, const QSize& designSize, const QSize& size);

// Fixed positions with edge locks for the controls of one container.
class AnchoredLayout {
public:
    void add(QWidget* control, unsigned anchors);
    // Takes the controls' current geometry as the reference for `size`.
    void capture(const QSize& size);
    void apply(const QSize& size) const;

private:
    struct Entry {
        QWidget* control;
        unsigned anchors;
        QRect rect;
    };
    std::vector<Entry> entries_;
    QSize designSize_;
};

}  // namespace ui

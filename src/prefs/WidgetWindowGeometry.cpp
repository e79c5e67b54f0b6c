/*
 * Takes the position from pos, which counts the window's frame, but the size from width and
 * height, which leave the frame out.
 */
#include "prefs/WidgetWindowGeometry.h"

#include <QWidget>

namespace prefs {

int WidgetWindowGeometry::Left() const { return window_->pos().x(); }
int WidgetWindowGeometry::Top() const { return window_->pos().y(); }
int WidgetWindowGeometry::Width() const { return window_->width(); }
int WidgetWindowGeometry::Height() const { return window_->height(); }
// move needs both coordinates, so the current top is passed back.
void WidgetWindowGeometry::SetLeft(int left) { window_->move(left, window_->pos().y()); }
void WidgetWindowGeometry::SetTop(int top) { window_->move(window_->pos().x(), top); }

}  // namespace prefs

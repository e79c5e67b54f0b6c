#pragma once

#include <QVariant>
#include <functional>

#include "prefs/NamedStrings.h"

class QAbstractItemView;
class QWidget;

namespace modShared {

// Makes every push button and text field of the window (those inside group
// boxes and tab pages included) at least 30 high, keeping its top. Other
// controls, and those already 30 or more high, keep their height.
void FixupButtons(QWidget* window);

// Puts the window in the topmost layer, or back into the normal order.
void SetWindowOnTop(QWidget* window, bool onTop);

// The number the control's designer wrote into its tooltip. The first call
// that finds a numeric tooltip remembers its number and clears the tooltip,
// so the number never shows. A null QVariant when the control has none.
QVariant Tag(QWidget* control);

}  // namespace modShared

namespace ZoHelper {

// Removes every row of the list; its columns, headings and settings stay.
void Clear(QAbstractItemView* list);

// Installs the window-layer hooks of the helpers below this layer: the
// system alert beep, and the given action that opens the log window and
// scrolls it to its end (the log window lives above this layer).
void InstallWidgetHooks(std::function<void()> showLogWindow);

}  // namespace ZoHelper

// Adapts a window for NamedStrings::GetWindowPos and SetWindowPos. Left and
// top are the position of the window's frame, as QWidget::move takes it.
class WidgetWindowGeometry final : public NamedStrings::WindowGeometry {
public:
    explicit WidgetWindowGeometry(QWidget* window) : window_(window) {}
    int Left() const override;
    int Top() const override;
    int Width() const override;
    int Height() const override;
    void SetLeft(int left) override;
    void SetTop(int top) override;

private:
    QWidget* window_;
};

#pragma once

#include "prefs/NamedStrings.h"

class QWidget;

namespace prefs {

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

}  // namespace prefs

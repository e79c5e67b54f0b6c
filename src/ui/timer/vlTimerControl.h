#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;

namespace platform {
class EdgeLocks;
}

namespace ui {

// The large elapsed-time display of the timer window: a frame with one
// label above it, both filling the control.
class vlTimerControl : public QWidget {
    Q_OBJECT

public:
    explicit vlTimerControl(QWidget* parent = nullptr);
    ~vlTimerControl() override;

    QGroupBox* GroupBox1() const { return GroupBox1_; }
    QLabel* lblTimer() const { return lblTimer_; }

private:
    QGroupBox* GroupBox1_ = nullptr;
    QLabel* lblTimer_ = nullptr;
    platform::EdgeLocks* locks_ = nullptr;
};

}  // namespace ui

#pragma once

#include <QWidget>
#include <memory>

class QGroupBox;
class QLabel;

namespace ui {

class AnchoredLayout;

// The large elapsed-time display of the timer window: a frame with one
// label above it, both filling the control.
class vlTimerControl : public QWidget {
    Q_OBJECT

public:
    explicit vlTimerControl(QWidget* parent = nullptr);
    ~vlTimerControl() override;

    QGroupBox* GroupBox1() const { return GroupBox1_; }
    QLabel* lblTimer() const { return lblTimer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGroupBox* GroupBox1_ = nullptr;
    QLabel* lblTimer_ = nullptr;
    std::unique_ptr<AnchoredLayout> anchors_;
};

}  // namespace ui

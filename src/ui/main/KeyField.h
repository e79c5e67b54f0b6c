#pragma once

#include <QLineEdit>
#include <functional>

namespace mainwindow {

// The hidden key field: every key first empties it; "~" runs the action
// and is consumed; losing the focus disables the field.
class KeyField : public QLineEdit {
    Q_OBJECT

public:
    explicit KeyField(QWidget* parent = nullptr) : QLineEdit(parent) {}
    void setTildeAction(std::function<void()> action) { tilde_ = std::move(action); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> tilde_;
};

}  // namespace mainwindow

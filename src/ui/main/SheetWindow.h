#pragma once

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <initializer_list>

namespace mainwindow {

// Window settings shared by the account sheets: a fixed-size dialog without
// title-bar buttons, modal within the window it is shown within.
inline void makeSheet(QDialog* dialog, const QString& title, const QSize& size) {
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFixedSize(size);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
}

// Names a sheet control and puts it at its design place.
template <class Control>
Control* placeOnSheet(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// The sheets' buttons never take Return as the default button.
inline void withoutDefaultButton(std::initializer_list<QPushButton*> buttons) {
    for (QPushButton* button : buttons) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

// Shows the sheet modal within parent and returns when it has closed. It
// opens wholly on the screen of parent's window, and above the program's
// own always-on-top windows, which would otherwise cover its buttons.
void showModalWithin(QDialog* dialog, QWidget* parent);

// Neither sheet answers Escape (no cancel button); Return is left to the
// focused control, as neither has a default button.
inline bool swallowsKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace mainwindow

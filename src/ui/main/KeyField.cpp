/*
 * A line edit that holds at most the latest typed character and reacts to a tilde.
 */
#include "ui/main/KeyField.h"

#include <QKeyEvent>

namespace mainwindow {

void KeyField::keyPressEvent(QKeyEvent* event) {
    if (event->text().isEmpty()) {  // navigation and modifier keys type nothing
        QLineEdit::keyPressEvent(event);
        return;
    }
    clear();
    if (event->text() == QLatin1String("~")) {
        if (tilde_) tilde_();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void KeyField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A disabled widget can't take focus, so it must be enabled again before its next use.
    setEnabled(false);
}

}  // namespace mainwindow

#include "ui/main/SheetWindow.h"

#include <QApplication>
#include <QScreen>
#include <algorithm>

#include "ui/main/WindowPlacement.h"

namespace mainwindow {
namespace {

// Whether a shown window of ours, other than dialog, stays on top.
bool anotherWindowStaysOnTop(const QWidget* dialog) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [dialog](const QWidget* window) {
        return window != dialog && window->isVisible() &&
               window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
}

// Puts the dialog's frame over owner's window and wholly on its screen. Set
// as content geometry: before the dialog is first shown its own frame is
// not known yet (a window manager adds it on mapping), so owner's frame,
// drawn by the same window manager, stands in for it.
void placeOver(QDialog* dialog, const QWidget* owner) {
    const QWidget* window = owner->window();
    const QScreen* screen = window->screen();
    if (screen == nullptr) return;
    const QRect frame = window->frameGeometry();
    const QRect content = window->geometry();
    const QMargins margins(content.left() - frame.left(), content.top() - frame.top(),
                           frame.right() - content.right(), frame.bottom() - content.bottom());
    const QPoint position =
        dialogContentPosition(dialog->size(), margins, frame, screen->availableGeometry());
    dialog->setGeometry(QRect(position, dialog->size()));
}

}  // namespace

void showModalWithin(QDialog* dialog, QWidget* parent) {
    Qt::WindowFlags flags = dialog->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, anotherWindowStaysOnTop(dialog));
    if (parent) {
        dialog->setParent(parent, flags);
        placeOver(dialog, parent);
    } else {
        dialog->setWindowFlags(flags);
    }
    dialog->exec();
}

}  // namespace mainwindow

#include "MessageBoxResponder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace platform {
namespace {

QWidget* boxParent(QWidget* owner) {
    return owner != nullptr ? owner->window() : QApplication::activeWindow();
}

bool aWindowStaysOnTop() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
        return window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
}

// A modal box under a window that stays on top (the report form, the pinned
// timer) would hold the whole program unseen.
void keepAboveWindowsOnTop(QMessageBox& box) {
    if (aWindowStaysOnTop()) box.setWindowFlag(Qt::WindowStaysOnTopHint);
}

}  // namespace

Answer MessageBoxResponder::respond(BoxKind kind, const QString& text, QWidget* owner) {
    const bool question = kind == BoxKind::Question;
    // No title; a question carries the question icon, a message no icon.
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::NoIcon, QString(), text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, boxParent(owner));
    box.setDefaultButton(question ? QMessageBox::Yes : QMessageBox::Ok);
    keepAboveWindowsOnTop(box);
    const int button = box.exec();
    if (!question) return Answer::Ok;
    return button == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Answer MessageBoxResponder::respondExplained(const ExplainedDialog& dialog, QWidget* owner) {
    QMessageBox box(boxParent(owner));
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(dialog.message);
    box.setInformativeText(dialog.explanation);
    QPushButton* action = box.addButton(dialog.actionCaption, QMessageBox::AcceptRole);
    box.addButton(dialog.cancelCaption, QMessageBox::RejectRole);
    box.setDefaultButton(action);
    keepAboveWindowsOnTop(box);
    box.exec();
    return box.clickedButton() == action ? Answer::Action : Answer::Cancel;
}

}  // namespace platform

#include "MessageBoxResponder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

Answer MessageBoxResponder::respond(BoxKind kind, const QString& text) {
    const bool question = kind == BoxKind::Question;
    // No title; a question carries the question icon, a message no icon.
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::NoIcon, QString(), text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setDefaultButton(question ? QMessageBox::Yes : QMessageBox::Ok);
    const int button = box.exec();
    if (!question) return Answer::Ok;
    return button == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Answer MessageBoxResponder::respondExplained(const ExplainedDialog& dialog) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(dialog.message);
    box.setInformativeText(dialog.explanation);
    QPushButton* action = box.addButton(dialog.actionCaption, QMessageBox::AcceptRole);
    box.addButton(dialog.cancelCaption, QMessageBox::RejectRole);
    box.setDefaultButton(action);
    box.exec();
    return box.clickedButton() == action ? Answer::Action : Answer::Cancel;
}

}  // namespace platform

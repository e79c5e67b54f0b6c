#include "MessageBoxResponder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

Answer MessageBoxResponder::respond(BoxKind kind, const QString& text) {
    QWidget* parent = QApplication::activeWindow();
    if (kind == BoxKind::Question) {
        const auto button = QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        return button == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
    return Answer::Ok;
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

#include "MessageBoxResponder.h"

#include <QApplication>
#include <QMessageBox>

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

}  // namespace platform

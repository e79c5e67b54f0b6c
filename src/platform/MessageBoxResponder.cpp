#include "MessageBoxResponder.h"

#include <QApplication>
#include <QMessageBox>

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

}  // namespace platform

#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.show();
    return QApplication::exec();
}

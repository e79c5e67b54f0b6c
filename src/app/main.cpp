#include <QApplication>

#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    return core::App::_Main(core::EngineParts{});
}

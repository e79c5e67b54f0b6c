#include <QApplication>

#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"
#include "ui/UiWindows.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    // The engine reaches the main, timer and log windows through this.
    ui::installUiWindows();
    return core::App::_Main(core::EngineParts{});
}

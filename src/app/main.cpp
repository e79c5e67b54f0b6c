#include <QApplication>

#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "kits/CurlReady.h"
#include "platform/Dialogs.h"
#include "platform/GuiWarmUp.h"
#include "platform/MessageBoxResponder.h"
#include "ui/UiWindows.h"

int main(int argc, char** argv) {
    // Set-up that needs no window system overlaps the window system's own.
    kits::prepareCurlInBackground();
    QApplication application(argc, argv);
    const platform::GuiWarmUp warmUp;
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    // The engine reaches the main, timer and log windows through this.
    ui::installUiWindows();
    return core::App::_Main(core::EngineParts{});
}

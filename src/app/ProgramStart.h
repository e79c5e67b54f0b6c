#pragma once

#include <QApplication>

#include "platform/BackgroundWork.h"
#include "platform/GuiWarmUp.h"
#include "ui/UiWindows.h"

namespace app {

// Everything the program sets up before its engine starts: the application
// object, the owner of background work, the program's name and the windows
// the engine reaches. The start-up probe starts the same way.
class ProgramStart {
public:
    ProgramStart(int& argc, char** argv) : application_(argc, argv) {
        QApplication::setApplicationName(QStringLiteral("Quorvane"));
        // The engine reaches the main, timer and log windows through this.
        ui::installUiWindows();
    }

    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

private:
    QApplication application_;
    // Every worker thread is started through it; destroyed before the
    // application object, it cancels and joins whatever still runs.
    platform::BackgroundWork backgroundWork_;
    // Declared after the application object: destroyed, and joined, first.
    platform::GuiWarmUp warmUp_;
};

}  // namespace app

#pragma once

#include <QApplication>

#include "kits/CurlReady.h"
#include "platform/GuiWarmUp.h"
#include "ui/UiWindows.h"

namespace app {

// Everything the program sets up before its engine starts: library set-up
// on background threads around the application object, the program's name
// and the windows the engine reaches. The start-up probe starts the same way.
class ProgramStart {
public:
    ProgramStart(int& argc, char** argv) : curlPrepared_(prepareCurl()), application_(argc, argv) {
        QApplication::setApplicationName(QStringLiteral("Quorvane"));
        // The engine reaches the main, timer and log windows through this.
        ui::installUiWindows();
    }

private:
    // libcurl's and OpenSSL's set-up needs no window system, so it runs
    // while the application object starts one.
    static bool prepareCurl() {
        kits::prepareCurlInBackground();
        return true;
    }

    bool curlPrepared_;
    QApplication application_;
    // Declared after the application object: destroyed, and joined, first.
    platform::GuiWarmUp warmUp_;
};

}  // namespace app

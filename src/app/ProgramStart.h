#pragma once

#include <QApplication>

#include "core/StartupReads.h"
#include "kits/ReadAhead.h"
#include "platform/BackgroundWork.h"
#include "platform/GuiWarmUp.h"
#include "ui/UiWindows.h"

namespace app {

// Everything the program sets up before its engine starts: library set-up
// on background threads around the application object, the program's name
// and the windows the engine reaches. The start-up probe starts the same way.
class ProgramStart {
public:
    ProgramStart(int& argc, char** argv) : networkStarted_(startNetwork()), application_(argc, argv) {
        QApplication::setApplicationName(QStringLiteral("Quorvane"));
        // The engine reaches the main, timer and log windows through this.
        ui::installUiWindows();
    }

    // Reads nobody took (a start that failed, say) end before libcurl does.
    ~ProgramStart() { kits::ReadAhead::stopAll(); }

    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

private:
    // Neither libcurl's and OpenSSL's set-up nor the start's database reads
    // need a window system, so both run while the application object starts
    // one.
    static bool startNetwork() {
        core::readAheadStartupReads();
        return true;
    }

    bool networkStarted_;
    QApplication application_;
    // Every worker thread is started through it; destroyed before the
    // application object, it cancels and joins whatever still runs.
    platform::BackgroundWork backgroundWork_;
    // Declared after the application object: destroyed, and joined, first.
    platform::GuiWarmUp warmUp_;
};

}  // namespace app

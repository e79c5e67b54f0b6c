// A small program that starts like Quorvane (same start-up, same crash
// hooks, same engine) and then crashes the way its first argument names:
// "write" (a bad memory write), "throw" (an uncaught exception) or "fatal"
// (a fatal Qt message). Like the program, "--bug-report RECORD" shows the
// report form for a recorded crash; its boxes are not shown but written to
// its output. Built for the tests only.
#include <QString>
#include <cstring>
#include <stdexcept>

#include "app/ProgramStart.h"
#include "bugreport/CrashHooks.h"
#include "bugreport/ui/ReportMode.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"

namespace {

[[noreturn]] void crash(const char* how) {
    if (std::strcmp(how, "write") == 0) {
        volatile int* address = reinterpret_cast<volatile int*>(0x10);
        *address = 1;
    } else if (std::strcmp(how, "throw") == 0) {
        throw std::runtime_error("probe exception");
    } else if (std::strcmp(how, "fatal") == 0) {
        qFatal("probe fatal message \xC3\xA9");
    }
    std::exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (BugReporter::isReportMode(argc, argv)) return BugReporter::runReportMode(argc, argv);
    const char* how = argc > 1 ? argv[1] : "";
    const app::ProgramStart start(argc, argv);
    platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    core::App::SetCrashHooksInstaller(BugReporter::init);
    core::App* app = core::App::_NewAppInstance();
    app->_ApplicationAddMenuHandlers();
    app->Event_Open(core::EngineParts{});
    app->Engine->Log(QStringLiteral("APP"), QStringLiteral("probe: crashing by ") + QLatin1String(how),
                     false);
    crash(how);
}

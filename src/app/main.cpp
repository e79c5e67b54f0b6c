/*
 * Runs the program in one of two ways: the report form alone, or the engine, with process limits
 * and dialogs set up first for both.
 */
#include "app/ProcessLimits.h"
#include "app/ProgramStart.h"
#include "bugreport/ui/ReportMode.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"

int main(int argc, char** argv) {
    app::setProcessLimits();
    platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    // The report form for a crashed run: no engine, no service reads.
    if (BugReporter::isReportMode(argc, argv)) return BugReporter::runReportMode(argc, argv);
    // Outlives the engine's run: _Main's result is computed before this object is destroyed, which
    // then joins the workers.
    const app::ProgramStart start(argc, argv);
    core::App::SetCrashHooksInstaller(BugReporter::initForWindows);
    return core::App::_Main(core::EngineParts{});
}

#pragma once

namespace BugReporter {

// init (bugreport/CrashHooks.h) for a program with windows: also hands the
// crash hooks the display connection, which a crash of the main thread ends
// so that the crashed run's windows are gone before the report form shows.
// The application object must exist.
void initForWindows();

// "PROGRAM --bug-report RECORD": the report form for a crash that another
// process of this program recorded. True when the arguments ask for it.
bool isReportMode(int argc, char** argv);

// Runs that mode: no engine and no service reads, only the form. Accepts
// only a well-formed, owner-only record in the program's data folder,
// shows the form with the log lines written since the crashed process
// started and those logged while the form is open, describes the crashed
// process (while it waits for this one), and deletes the record afterwards. Boxes go through the
// installed dialog responder. Returns the exit status.
int runReportMode(int argc, char** argv);

}  // namespace BugReporter

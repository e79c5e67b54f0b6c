#pragma once

#include <QString>

namespace BugReporter {

// Sets up crash reporting for the rest of the process; the application's
// open handler calls it first. Everything a crash needs is prepared here:
// the owner-only data folder and the record's path in it, this program's
// path, a copy of the environment, the log file's size, the main thread's
// alternate signal stack (threads of background work have their own) and
// the backtrace code. Then the hooks are installed: handlers for SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT, std::set_terminate for uncaught C++
// exceptions, and a Qt message handler that keeps a fatal message's text.
//
// A crash writes a small owner-only record, starts this program again as
// "PROGRAM --bug-report RECORD" to show the report form (with _Fork and
// execve only, so a crash that holds a lock of the C library still gets
// there), waits for it and ends the process with status 1. Only the first
// crash is reported; a second fault, or one in another thread meanwhile,
// ends the process the default way.
void init();

// The 1 MiB reserve init sets aside (replacing an earlier one); a crash
// report frees it.
void setAsideMemoryReserve();
void releaseMemoryReserve();
bool holdsMemoryReserve();

namespace CrashHooks {

// The record a crash of this process would write.
QString recordPath();

// The socket of the connection to the display server (-1: none). A crash
// of the main thread shuts it down before the reporter starts: the server
// then takes every window of this process away, so none of them (a timer
// pinned on top, one frozen half-drawn) is left over the report form. A
// crash on another thread leaves it: the main thread still runs and draws.
void setDisplayConnection(int socket);

// What a handler does once it has the reason, up to the moment the
// reporter runs: the record is written and the reporter process started.
// Returns the reporter's process id (or -1). For the benchmark only; a real
// crash also waits for the reporter and ends the process.
int writeRecordAndStartReporter(const char* reason);

// The reason text of a signal, as the handler writes it: the signal's name,
// " at " and the faulting address in upper-case hex ("SIGSEGV at 10"); 0
// for an abort and for a signal another process or thread sent.
QString signalReason(int signal, quintptr address);

}  // namespace CrashHooks
}  // namespace BugReporter

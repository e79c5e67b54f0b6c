/*
 * Builds an exception that records the call stack while it is being constructed, and turns the raw
 * frame addresses into text lines with the execinfo functions.
 */
#include "bugreport/RuntimeException.h"

#include <execinfo.h>

#include <cstdlib>

namespace BugReporter {

RuntimeException::RuntimeException(const QString& message, int errorNumber)
    : std::runtime_error(message.toStdString()),
      Message(message),
      ErrorNumber(errorNumber),
      Stack(currentStack()) {}

QStringList currentStack() {
    void* frames[64];
    const int count = backtrace(frames, 64);
    QStringList stack;
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) return stack;
    // The first frame is this function itself.
    for (int i = 1; i < count; ++i) stack << QString::fromUtf8(symbols[i]);
    // One free releases the array and its strings together.
    std::free(symbols);
    return stack;
}

}  // namespace BugReporter

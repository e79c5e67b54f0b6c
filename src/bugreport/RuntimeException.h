#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace BugReporter {

// An exception the report can describe: its message, an error number and
// the call stack of the point where it was made.
class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const QString& message = {}, int errorNumber = 0);

    QString Message;
    int ErrorNumber = 0;
    QStringList Stack;
};

// The call stack of the caller, one frame per line, innermost first.
QStringList currentStack();

}  // namespace BugReporter

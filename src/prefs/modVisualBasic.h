#pragma once

#include <QString>
#include <QVariant>
#include <stdexcept>

namespace modVisualBasic {

// The generic run-time error: a number and a message.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int errorNumber, const QString& message)
        : std::runtime_error(message.toStdString()), errorNumber_(errorNumber), message_(message) {}
    int ErrorNumber() const { return errorNumber_; }
    QString Message() const { return message_; }

private:
    int errorNumber_;
    QString message_;
};

// Converts a numeric value (a number, or a text of one with blanks around
// it allowed) to an integer, cut toward zero into the 32-bit range; values
// outside that range, and NaN, give -2147483648. Throws RuntimeError 13
// "Type Mismatch" for anything that is not numeric.
qint64 Int(const QVariant& value);

// Hands the given time to the event loop: pending events are processed
// during the pause, and the call returns after it.
void Sleep(qint64 milliseconds);

}  // namespace modVisualBasic

#pragma once

#include <QString>
#include <functional>

namespace platform {

// The program's one logging call, reachable from every layer. The engine
// installs its own writer (log file + in-memory log, optional dialog);
// until then lines go to the debug output. Safe to call from any thread
// as long as the installed writer is.
class AppLog {
public:
    using Writer = std::function<void(const QString& category, const QString& message, bool dialog)>;

    static void write(const QString& category, const QString& message, bool dialog = false);
    // Shorthand for the category every caller uses.
    static void app(const QString& message, bool dialog = false) {
        write(QStringLiteral("APP"), message, dialog);
    }

    // An empty writer restores the debug-output fallback.
    static void setWriter(Writer writer);
};

}  // namespace platform

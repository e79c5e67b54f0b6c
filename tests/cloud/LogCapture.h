/*
 * Installs itself as the application's log writer on construction and stores each line with its
 * dialog flag, so tests can search what was logged. One object at a time should exist, since a
 * later one takes over the writer.
 */
#pragma once

#include <QString>
#include <QStringList>

#include "platform/AppLog.h"

namespace cloud_test {

// Collects every application log line for the lifetime of the object.
class LogCapture {
public:
    struct Line {
        QString message;
        bool dialog;
    };

    LogCapture() {
        platform::AppLog::setWriter([this](const QString&, const QString& message, bool dialog) {
            lines_.push_back({message, dialog});
        });
    }
    // The writer holds this object's address, so it must be removed before lines_ is destroyed.
    ~LogCapture() { platform::AppLog::setWriter({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const {
        QStringList result;
        for (const auto& line : lines_) result << line.message;
        return result;
    }
    QStringList dialogMessages() const {
        QStringList result;
        for (const auto& line : lines_)
            if (line.dialog) result << line.message;
        return result;
    }
    // Matches a complete line, not a part of one.
    bool contains(const QString& message) const { return messages().contains(message); }
    void clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
};

}  // namespace cloud_test

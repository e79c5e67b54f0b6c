#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

namespace core {

// The program's log: one line per call appended to the log file (opened and
// closed each time, owner-only) and kept in the in-memory log, which holds
// the latest lines. Callable from any thread; the dialog part only on the
// main thread.
class EngineLog {
public:
    // The in-memory log keeps at most this many of the latest lines; past
    // it, the oldest kDroppedAtOnce go at once.
    static constexpr qsizetype kMostMemoryLines = 50000;
    static constexpr qsizetype kDroppedAtOnce = 5000;

    explicit EngineLog(QString filePath = {});

    void setFilePath(const QString& filePath);
    QString filePath() const;

    // Texts that must never be written (the current tokens); masked wherever
    // they appear in a message.
    void setKnownSecrets(QStringList secrets);

    void Log(const QString& category, const QString& message, bool showDialog);

    // A copy of the in-memory log, oldest line first.
    QStringList lines() const;
    qsizetype lineCount() const;

private:
    void appendToFile(const QString& line);

    mutable std::mutex lock_;
    QString filePath_;
    bool narrowed_ = false;  // an existing file's mode was checked
    QStringList appLog_;
    QStringList knownSecrets_;
};

}  // namespace core

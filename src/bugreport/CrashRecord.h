#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace BugReporter {

// What a crashed process leaves for the reporter it starts: a small text
// file in the program's data folder, owner-only, holding no environment.
//
//   quorvane crash record 1
//   reason: SIGSEGV at 10
//   pid: 4242
//   log-offset: 1234
//   message: <a fatal message's text, or nothing>
//   backtrace:
//   <one line per frame>
struct CrashRecord {
    QString reason;
    qint64 pid = 0;
    qint64 logOffset = 0;
    QString fatalMessage;
    QStringList backtrace;
};

inline constexpr qint64 kLargestCrashRecordBytes = 1024 * 1024;
inline constexpr const char* kCrashRecordHeader = "quorvane crash record 1";
inline constexpr int kMostBacktraceLines = 256;
inline constexpr int kLongestRecordLine = 4096;

// Reads a record's bytes; nullopt (and why) unless every key is there in
// order with a well-formed value. A text line (reason, message, frame)
// longer than kLongestRecordLine bytes is cut, and bytes in it that are not
// UTF-8 or are control characters are replaced: an odd line never costs
// the report.
std::optional<CrashRecord> parseCrashRecord(const QByteArray& bytes, QString* whyNot = nullptr);

// Reads the record file at path, which must be a regular file directly in
// folder, owned by this user, readable by the owner only, and at most
// kLargestCrashRecordBytes long.
std::optional<CrashRecord> readCrashRecordFile(const QString& path, const QString& folder,
                                               QString* whyNot = nullptr);

// The log messages written to the log file from offset on, as the
// in-memory log holds them: one element per message (a message of several
// lines stays whole), without the category in front. Only a regular file
// is read, never through a symbolic link, and a FIFO never blocks it.
QStringList logLinesSince(const QString& logPath, qint64 offset);

}  // namespace BugReporter

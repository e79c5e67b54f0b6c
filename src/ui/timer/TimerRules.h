#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace ui {

// A session runs 50 minutes from its scheduled start.
inline constexpr qint64 kSessionSeconds = 50 * 60;
inline constexpr int kTickMs = 1000;
inline constexpr int kTickAfterEndMs = 10000;
inline constexpr int kFirstReloadMs = 10000;
inline constexpr int kReloadStepMs = 10000;
inline constexpr int kLongestReloadMs = 60000;

// The session's end: its start plus 50 minutes.
QDateTime sessionEnd(const QDateTime& start);

// "mm:ss" of the minutes and seconds parts of (now - start), each part
// zero-padded to two digits. Before the start the display holds at "00:00".
QString elapsedText(const QDateTime& start, const QDateTime& now);

// What one tick of the display does.
struct TickOutcome {
    enum class Kind { Idle, Counting, Ended, Failed };
    Kind kind = Kind::Idle;
    QString text;  // the display's new text (Counting, Ended)
};

// Idle without a session; Failed when the start or the end is missing;
// Ended once now is strictly later than the end (compared in whole seconds).
TickOutcome evaluateTick(bool hasSession, const QDateTime& start, const QDateTime& end, const QDateTime& now);

// The member reload period after one reload: grows by 10 s up to 60 s while
// the session runs, and stays where it is once it has ended.
int nextReloadPeriod(int currentMs, bool playedSound);

// Caption of message button index (1 to 9); empty for 0 and for numbers
// that name no button.
QString messageCaption(std::int64_t messageId);

}  // namespace ui

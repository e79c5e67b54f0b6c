/*
 * Holds the timer's rules as plain functions without state: what a tick shows, how the reload
 * period grows and which caption a message number has. The caller passes in the current time and
 * acts on the result.
 */
#include "ui/timer/TimerRules.h"

#include <array>

namespace ui {

namespace {

constexpr const char* kDoneText = "Done!";

const std::array<const char*, 9> kCaptions = {
    "Bio break, brb", "Water/coffee break, brb",  "Back",     "Let's rock!", "Woo!", "Great session!",
    "Thank you!",     "I'll do better next time", "Awesome!",
};

QString twoDigits(qint64 value) {
    return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

}  // namespace

QDateTime sessionEnd(const QDateTime& start) { return start.addSecs(kSessionSeconds); }

QString elapsedText(const QDateTime& start, const QDateTime& now) {
    const qint64 seconds = start.secsTo(now);
    if (seconds <= 0) return QStringLiteral("00:00");
    // Only the minutes and seconds parts of the interval show; hours drop out.
    const qint64 minutesPart = (seconds / 60) % 60;
    // 3725 seconds are 62 minutes and 5 seconds; 62 % 60 leaves 2, so the display reads "02:05".
    const qint64 secondsPart = seconds % 60;
    return twoDigits(minutesPart) + QLatin1Char(':') + twoDigits(secondsPart);
}

TickOutcome evaluateTick(bool hasSession, const QDateTime& start, const QDateTime& end,
                         const QDateTime& now) {
    if (!hasSession) return {};
    if (!start.isValid() || !end.isValid() || !now.isValid()) return {TickOutcome::Kind::Failed, {}};
    // The end second itself still counts, so "50:00" shows before "Done!".
    if (now.toSecsSinceEpoch() > end.toSecsSinceEpoch())
        return {TickOutcome::Kind::Ended, QString::fromLatin1(kDoneText)};
    return {TickOutcome::Kind::Counting, elapsedText(start, now)};
}

int nextReloadPeriod(int currentMs, bool playedSound) {
    // Starting from 10000 ms, five calls reach 60000, where the period stays.
    if (!playedSound && currentMs < kLongestReloadMs) return currentMs + kReloadStepMs;
    return currentMs;
}

QString messageCaption(std::int64_t messageId) {
    // Checked in 64 bits before the cast, so an out-of-range number cannot wrap into a valid
    // index.
    if (messageId < 1 || messageId > static_cast<std::int64_t>(kCaptions.size())) return {};
    return QString::fromUtf8(kCaptions[static_cast<size_t>(messageId - 1)]);
}

}  // namespace ui

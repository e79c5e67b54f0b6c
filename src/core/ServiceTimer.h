#pragma once

#include <QTimer>

namespace core {

class Quorvane_Engine;

// Reminds the member of booked sessions: a notice from 5 minutes before the
// start and, from 1 minute before, a question that offers to join. Each is
// given at most once per session and run (levels kept in the engine).
class ServiceTimer : public QTimer {
    Q_OBJECT

public:
    static constexpr int kPeriodMs = 30000;

    // Starts at once, repeating every 30 seconds.
    explicit ServiceTimer(Quorvane_Engine& engine);

    // One tick; also callable directly.
    void Event_Action();

    static QString startingNowText(const QString& date, const QString& time, const QString& task);
    static QString startingSoonText(const QString& date, const QString& time, const QString& task);

private:
    Quorvane_Engine& engine_;
};

}  // namespace core

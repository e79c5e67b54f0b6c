#pragma once

#include <QTimer>

namespace core {

class Quorvane_Engine;

// Renews the ID token every 45 hours, then reloads the main window's own
// sessions when that window is visible.
class RefreshTokenTimer : public QTimer {
    Q_OBJECT

public:
    static constexpr int kPeriodMs = 162000000;

    // Starts at once, repeating.
    explicit RefreshTokenTimer(Quorvane_Engine& engine);

    // One tick; also callable directly.
    void Event_Action();

private:
    Quorvane_Engine& engine_;
};

}  // namespace core

#pragma once

namespace mainwindow {

// Keeps a failing reload from turning into a chain of message boxes.
// Closing a box re-activates the main window, whose activation reloads the
// lists; while the service keeps failing that would show box after box.
// The guard allows at most one failure box per member action or timer tick:
// an action opens a scope, a reload that failed marks it, and later reloads
// within the same scope are skipped. A reload never runs inside another.
class ReloadGuard {
public:
    // Opens (or joins, when nested) the scope of one action.
    class Scope {
    public:
        explicit Scope(ReloadGuard& guard) : guard_(guard) {
            if (guard_.depth_++ == 0) guard_.failed_ = false;
        }
        ~Scope() { --guard_.depth_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ReloadGuard& guard_;
    };

    // True when a reload may ask the service now.
    bool mayReload() const { return !running_ && !(depth_ > 0 && failed_); }
    void markFailed() { failed_ = true; }

    // Marks a reload in progress for its lifetime.
    class Running {
    public:
        explicit Running(ReloadGuard& guard) : guard_(guard) { guard_.running_ = true; }
        ~Running() { guard_.running_ = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        ReloadGuard& guard_;
    };

    // Activation that follows the close of one of our own modal boxes or
    // sheets is not the member coming back to the window: no reload then.
    void noteDeactivated(bool toOwnModal) { deactivatedToOwnModal_ = toOwnModal; }
    bool activationReloads() {
        const bool reload = !deactivatedToOwnModal_;
        deactivatedToOwnModal_ = false;
        return reload;
    }

private:
    int depth_ = 0;
    bool failed_ = false;
    bool running_ = false;
    bool deactivatedToOwnModal_ = false;
};

}  // namespace mainwindow

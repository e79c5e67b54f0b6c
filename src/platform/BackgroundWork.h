#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// The program's one owner of background work. Every worker thread the
// program runs (analytics sender, page fetches, transfers) is started here,
// gets a cancel flag, and is cancelled and joined by this owner at the
// latest as it goes, which the program start arranges before libcurl and the
// application object are torn down. No thread outlives it; none is detached.
//
// One owner is installed at a time (the program start's, or a test main's);
// code that starts work reaches it through owner().
class BackgroundWork {
public:
    // Raised when the work should end; a body polls it, or hands it to a
    // REST client that does.
    using CancelFlag = std::atomic<bool>;
    using Body = std::function<void(const CancelFlag& cancelled)>;

    class Task;

    // The handle of one piece of work. Dropping it cancels the work and
    // waits for it; cancelAndWait() does the same earlier, and abandon()
    // cancels it without waiting.
    class Handle {
    public:
        Handle() = default;
        ~Handle();
        Handle(Handle&&) noexcept = default;
        Handle& operator=(Handle&& other) noexcept;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;

        // Raises the cancel flag; returns at once.
        void cancel();
        // Raises the cancel flag and joins the thread.
        void cancelAndWait();
        // Raises the cancel flag and lets go of the work at once: the owner
        // joins its thread once the body has returned (at a later start, or
        // at its own end), so the body must end soon after the flag rises.
        void abandon();
        // Joins the thread without cancelling it.
        void wait();
        // True once the body has returned (or when there is no work).
        bool finished() const;
        bool isValid() const { return task_ != nullptr; }

    private:
        friend class BackgroundWork;
        explicit Handle(std::shared_ptr<Task> task) : task_(std::move(task)) {}
        std::shared_ptr<Task> task_;
    };

    BackgroundWork();
    // Raises every cancel flag and joins every thread still running.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // The installed owner. Starting work without one is a programming error
    // and ends the program with a message.
    static BackgroundWork& owner();

    // Runs body on a new thread named name (for debuggers and the log).
    Handle start(const QString& name, Body body);

    // Work started and not yet joined (finished work is joined by the next
    // start).
    int unjoinedCount() const;

private:
    void reapFinished();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Task>> tasks_;
    BackgroundWork* previous_ = nullptr;
};

}  // namespace platform

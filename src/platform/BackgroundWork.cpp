/*
 * Runs each piece of work on a thread of its own inside a Task, which the owner's list and the
 * returned Handle share. Dropping or cancelling a Handle reaches the thread through the Task,
 * while the list keeps abandoned work alive until a later start() or the owner's end joins it. The
 * owner's mutex guards the list, and each Task has another for its join.
 */
#include "platform/BackgroundWork.h"

#include <pthread.h>

#include <QtGlobal>
#include <algorithm>
#include <thread>

#include "platform/SignalStack.h"

namespace platform {

class BackgroundWork::Task {
public:
    Task(const QString& name, Body body) {
        // Linux allows a thread name 15 bytes and a terminator. The thread starts in the
        // constructor's body, when the flags and the mutex it relies on already exist.
        thread_ = std::thread([this, body = std::move(body), threadName = name.left(15).toUtf8()] {
            pthread_setname_np(pthread_self(), threadName.constData());
            // The crash handler needs a stack of its own when this thread's
            // overflows.
            const SignalStack signalStack;
            body(cancelled_);
            finished_ = true;
        });
    }

    ~Task() { join(); }

    void cancel() { cancelled_ = true; }
    bool finished() const { return finished_; }

    // Safe from any number of threads but the task's own.
    void join() {
        // Joining one std::thread from two threads at once is undefined. A second caller waits
        // here until the first has joined, then finds nothing joinable.
        const std::lock_guard lock(joinMutex_);
        if (thread_.joinable()) thread_.join();
    }

private:
    CancelFlag cancelled_{false};
    std::atomic<bool> finished_{false};
    std::mutex joinMutex_;
    std::thread thread_;
};

namespace {

std::atomic<BackgroundWork*>& installedOwner() {
    static std::atomic<BackgroundWork*> owner{nullptr};
    return owner;
}

}  // namespace

BackgroundWork::Handle::~Handle() { cancelAndWait(); }

BackgroundWork::Handle& BackgroundWork::Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        // The old work is ended first; moving the pointer alone would leave it running uncancelled
        // in the owner's list.
        cancelAndWait();
        task_ = std::move(other.task_);
    }
    return *this;
}

void BackgroundWork::Handle::cancel() {
    if (task_) task_->cancel();
}

void BackgroundWork::Handle::cancelAndWait() {
    if (!task_) return;
    task_->cancel();
    task_->join();
    task_.reset();
}

void BackgroundWork::Handle::abandon() {
    if (!task_) return;
    task_->cancel();
    // This does not block, because the owner's list still holds unjoined work, so the joining
    // destructor does not run here.
    task_.reset();
}

void BackgroundWork::Handle::wait() {
    if (task_) task_->join();
}

bool BackgroundWork::Handle::finished() const { return !task_ || task_->finished(); }

BackgroundWork::BackgroundWork() : previous_(installedOwner().exchange(this)) {}

BackgroundWork::~BackgroundWork() {
    std::vector<std::shared_ptr<Task>> tasks;
    {
        // The list is emptied under the lock but joined outside it, or a body calling back into
        // this owner would wait for a lock held by the thread that waits for it.
        const std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    // Raising all flags before the first join lets the bodies wind down side by side.
    for (const auto& task : tasks) task->cancel();
    for (const auto& task : tasks) task->join();
    // Restored only after the joins, so that bodies still ending find an owner.
    installedOwner().store(previous_);
}

BackgroundWork& BackgroundWork::owner() {
    BackgroundWork* const owner = installedOwner().load();
    if (owner == nullptr) qFatal("Background work started with no owner installed");
    return *owner;
}

BackgroundWork::Handle BackgroundWork::start(const QString& name, Body body) {
    auto task = std::make_shared<Task>(name, std::move(body));
    const std::lock_guard lock(mutex_);
    reapFinished();
    tasks_.push_back(task);
    return Handle(std::move(task));
}

int BackgroundWork::unjoinedCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(tasks_.size());
}

// Joins finished work so the list does not grow over a long run.
void BackgroundWork::reapFinished() {
    // The test joins as it selects. The body has already returned, so the join waits only for the
    // thread to wind down.
    const auto finished = [](const std::shared_ptr<Task>& task) {
        if (!task->finished()) return false;
        task->join();
        return true;
    };
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), finished), tasks_.end());
}

}  // namespace platform

#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/BackgroundWork.h"
#include "platform/HandOver.h"

namespace platform {

// Runs fn on receiver's thread from its event loop; nothing runs when the
// receiver is gone by then. fn runs after everything the caller wrote before
// posting it, also as ThreadSanitizer sees it.
template <typename Fn>
void postTo(const QPointer<QObject>& receiver, Fn fn) {
    const std::lock_guard lock(handOverLock());
    QMetaObject::invokeMethod(receiver.data(), HandedOver<Fn>(std::move(fn)), Qt::QueuedConnection);
}

// Runs work(cancelled) as background work named name and hands what it
// returns to deliver(result) on receiver's thread. Nothing is delivered when
// the work was cancelled (its handle dropped) or the receiver is gone by
// then, so a window that goes away never hears of its late results.
template <typename Work, typename Deliver>
BackgroundWork::Handle startForReceiver(const QString& name, QObject* receiver, Work work, Deliver deliver) {
    return BackgroundWork::owner().start(
        name, [receiver = QPointer<QObject>(receiver), work = std::move(work),
               deliver = std::move(deliver)](const BackgroundWork::CancelFlag& cancelled) mutable {
            auto result = work(cancelled);
            if (cancelled) return;
            postTo(receiver,
                   [deliver = std::move(deliver), result = std::move(result)]() mutable { deliver(result); });
        });
}

// The way back to a receiver that lets go of its work without waiting for
// it. Work posts through the door until the receiver closes it, on its own
// thread and at the latest as it goes; a call posted before that is dropped
// when it arrives. A worker never posts to a receiver that is going away,
// as it could when it read a QPointer while the receiver is destroyed.
class ResultDoor : public std::enable_shared_from_this<ResultDoor> {
public:
    explicit ResultDoor(QObject* receiver) : receiver_(receiver) {}
    ResultDoor(const ResultDoor&) = delete;
    ResultDoor& operator=(const ResultDoor&) = delete;

    // Once it returns, nothing more is posted, nor run.
    void close() {
        const std::lock_guard lock(mutex_);
        receiver_ = nullptr;
    }

    bool isOpen() const {
        const std::lock_guard lock(mutex_);
        return receiver_ != nullptr;
    }

    // Runs fn on the receiver's thread from its event loop while the door
    // is still open then.
    template <typename Fn>
    void post(Fn fn) {
        const std::lock_guard lock(mutex_);
        if (receiver_ == nullptr) return;
        auto guarded = [door = shared_from_this(), fn = std::move(fn)]() mutable {
            if (door->isOpen()) fn();
        };
        const std::lock_guard handOver(handOverLock());
        QMetaObject::invokeMethod(receiver_, HandedOver<decltype(guarded)>(std::move(guarded)),
                                  Qt::QueuedConnection);
    }

private:
    mutable std::mutex mutex_;
    QObject* receiver_;
};

// As startForReceiver, through `door`: the receiver may abandon the work
// and go without waiting for it.
template <typename Work, typename Deliver>
BackgroundWork::Handle startForDoor(const QString& name, std::shared_ptr<ResultDoor> door, Work work,
                                    Deliver deliver) {
    return BackgroundWork::owner().start(
        name, [door = std::move(door), work = std::move(work),
               deliver = std::move(deliver)](const BackgroundWork::CancelFlag& cancelled) mutable {
            auto result = work(cancelled);
            if (!cancelled)
                door->post([deliver = std::move(deliver), result = std::move(result)]() mutable {
                    deliver(result);
                });
            // The door is let go of on the main thread, where the receiver closed
            // it: freed there, it is freed after the close, also as
            // ThreadSanitizer sees it, which it does not where a worker is last.
            if (QCoreApplication* application = QCoreApplication::instance())
                postTo(application, [door = std::move(door)] {});
        });
}

}  // namespace platform

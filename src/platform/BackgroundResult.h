#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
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

}  // namespace platform

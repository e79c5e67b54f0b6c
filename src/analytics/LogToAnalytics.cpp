/*
 * Connects producers on the main thread with a background thread that posts their hits. Each Add
 * method builds a complete hit, including its log copy, and appends it to the worker's queue; the
 * worker empties that queue between rounds of driving transfers. Log lines travel the other way,
 * parked under a second lock and collected by a queued call to deliverLogLines(). Settings are
 * converted to standard strings before the thread starts, and the remaining cross-thread state is
 * atomic flags.
 */
#include "analytics/LogToAnalytics.h"

#include <QLocale>
#include <QMetaObject>
#include <atomic>
#include <mutex>

#include "analytics/AnalyticsHits.h"
#include "analytics/AnalyticsHost.h"
#include "analytics/AnalyticsPosts.h"
#include "analytics/HitQueue.h"
#include "analytics/LogToAnalyticsSocket.h"
#include "kits/NetworkPolicy.h"
#include "platform/AppLog.h"
#include "platform/BackgroundWork.h"
#include "platform/LocalText.h"

namespace {

constexpr std::chrono::milliseconds kPassSleep{500};

// Shared by every instance: the first hit of the run fixes it.
QString& sharedUserId() {
    // Has no lock, which is why hits must be built on the main thread.
    static QString userId;
    return userId;
}

PostTarget postTargetFrom(const AnalyticsSettings& settings) {
    PostTarget target;
    target.url = settings.collectUrl.toStdString();
    target.caFile = settings.caFile.toStdString();
    target.connectTimeoutMs = settings.connectTimeoutMs;
    target.transferTimeoutMs = settings.transferTimeoutMs;
    return target;
}

}  // namespace

// The sender thread and everything it touches. Nothing in here is Qt
// except the queued call that hands log lines back to the main thread.
class LogToAnalytics::Worker {
public:
    Worker(LogToAnalytics& owner, AnalyticsHost& host, PostTarget target)
        : owner_(owner),
          host_(host),
          target_(std::move(target)),
          posts_([this](std::string line) { sendToLog(std::move(line)); }) {}

    // Cancelling comes before waking: once woken, runFor() returns at once, and a loop that didn't
    // yet see the cancel would take and post another batch. The final wait keeps the members alive
    // until the thread has left them.
    ~Worker() {
        sender_.cancel();
        posts_.wake();
        sender_.cancelAndWait();
    }

    void start() {
        if (sender_.isValid()) return;
        sender_ = platform::BackgroundWork::owner().start(
            QStringLiteral("analytics"),
            [this](const platform::BackgroundWork::CancelFlag& cancelled) { body(cancelled); });
    }

    void quit() { done_ = true; }
    bool finished() const { return finished_; }
    HitQueue& queue() { return queue_; }

    std::vector<std::string> takeLogLines() {
        std::lock_guard guard(logLock_);
        return std::exchange(logLines_, {});
    }

private:
    void body(const platform::BackgroundWork::CancelFlag& abort) {
        // done_ is tested between passes, so a Quit() during the wait still lets that pass take
        // and post the queue. Abort is tested again after the wait because it must skip that last
        // batch.
        while (!done_ && !abort) {
            posts_.runFor(kPassSleep);
            if (abort) break;
            for (const QueuedHit& hit : queue_.takeAll()) {
                if (!hit.parameters.empty()) PostData(hit);
            }
        }
        // After Quit the posts already started still get their replies.
        while (!abort && posts_.inFlight() > 0) posts_.runFor(kPassSleep);
        finished_ = true;
    }

    // The host is asked at posting time, not when the hit was queued. A hit met while offline or
    // disabled is dropped, not put back, and the disabled notice is logged once per worker.
    void PostData(const QueuedHit& hit) {
        if (host_.SystemOffline()) return;
        if (!host_.GetAppAnalyticsEnabled()) {
            if (!disabledLogged_) {
                disabledLogged_ = true;
                sendToLog("App analytics disabled");
            }
            return;
        }
        posts_.start(std::make_unique<LogToAnalyticsSocket>(hit, target_));
    }

    // The log belongs to the main thread: park the line and ask it to pick it up.
    void sendToLog(std::string line) {
        // Just the line that finds the list empty schedules a delivery; three replies arriving
        // before the main thread runs share one call. Testing and adding under the lock that
        // takeLogLines() uses ensures no line is left without a pending delivery.
        bool wasEmpty = false;
        {
            std::lock_guard guard(logLock_);
            wasEmpty = logLines_.empty();
            logLines_.push_back(std::move(line));
        }
        if (wasEmpty) QMetaObject::invokeMethod(&owner_, "deliverLogLines", Qt::QueuedConnection);
    }

    LogToAnalytics& owner_;
    AnalyticsHost& host_;
    const PostTarget target_;
    HitQueue queue_;
    AnalyticsPosts posts_;
    bool disabledLogged_ = false;  // sender thread only
    std::atomic<bool> done_{false};
    std::atomic<bool> finished_{false};
    std::mutex logLock_;
    std::vector<std::string> logLines_;
    platform::BackgroundWork::Handle sender_;
};

LogToAnalytics::LogToAnalytics(AnalyticsHost& host, QObject* parent)
    : LogToAnalytics(host, AnalyticsSettings::fromEnvironment(), SystemIdentity::current(), parent) {}

LogToAnalytics::LogToAnalytics(AnalyticsHost& host, AnalyticsSettings settings, SystemIdentity identity,
                               QObject* parent)
    : QObject(parent), host_(host), settings_(std::move(settings)), identity_(std::move(identity)) {
    // Must precede the worker, whose constructor already creates a curl multi handle.
    kits::ensureCurlReady();
    worker_ = std::make_unique<Worker>(*this, host_, postTargetFrom(settings_));
}

// Defined here, where Worker is a complete type. worker_ is the last member declared, so it is
// destroyed first and the thread is joined while the other members still exist.
LogToAnalytics::~LogToAnalytics() = default;

void LogToAnalytics::Run() { worker_->start(); }

void LogToAnalytics::Quit() { worker_->quit(); }

void LogToAnalytics::AddEvent(const QString& action, const QString& category, const QString& value,
                              const QString& label) {
    // The id has to exist before CreateRequestDict() copies it into the hit; the other producers
    // follow the same order.
    if (UserID().isEmpty()) setUserID();
    AnalyticsHit hit = CreateRequestDict();
    AddEventParameters(hit, action, category, value, label);
    AddToQueue(std::move(hit));
}

void LogToAnalytics::AddPageView(const QString& page) {
    if (UserID().isEmpty()) setUserID();
    AnalyticsHit hit = CreateRequestDict();
    AddPageViewParameters(hit, host_.ExecutableFileName(), page);
    AddToQueue(std::move(hit));
}

void LogToAnalytics::AddTiming(const QString& category, const QString& variable, qint64 seconds,
                               const QString& label) {
    if (UserID().isEmpty()) setUserID();
    AnalyticsHit hit = CreateRequestDict();
    AddTimingParameters(hit, category, variable, seconds, label);
    AddToQueue(std::move(hit));
}

QString LogToAnalytics::kErrorSend() {
    return platform::LocalText::get(
        QStringLiteral("LogToAnalytics.kErrorSend"),
        QStringLiteral("There was a problem with sending data to Google Analytics!  Do you want to continue "
                       "sending data to Google Analytics?"));
}

QString LogToAnalytics::UserID() { return sharedUserId(); }

bool LogToAnalytics::IsFinished() const { return worker_->finished(); }

void LogToAnalytics::deliverLogLines() {
    for (const std::string& line : worker_->takeLogLines()) {
        platform::AppLog::app(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
}

// Uses AppName as it stands at the first hit; changing it later alters the name sent but not the
// id.
void LogToAnalytics::setUserID() { sharedUserId() = ComputeClientId(AppName, identity_); }

AnalyticsHit LogToAnalytics::CreateRequestDict() const {
    HitContext context;
    context.trackingId = settings_.trackingId;
    context.clientId = UserID();
    context.language = QLocale().name();
    context.appName = AppName;
    context.appVersion = host_.AppVersion();
    context.macMajorVersion = identity_.macMajorVersion;
    context.userName = identity_.userName;
    return CommonHitParameters(context);
}

void LogToAnalytics::AddToQueue(AnalyticsHit hit) {
    QueuedHit queued;
    // The log copy is made before the move empties the hit.
    queued.logData = LogDataOf(hit);
    queued.parameters = std::move(hit);
    worker_->queue().append(std::move(queued));
}

/*
 * Fetches a page over HTTP or HTTPS, either blocking or on a detached thread that posts the result
 * back to the application object. One process-wide counter tracks those threads and holds the
 * cancel flag that each request is given. A background fetch is counted before its thread starts
 * and uncounted as its last step, which is what lets the exit routine cancel and then wait until
 * none is left.
 */
#include "ui/main/HelpPageFetch.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "kits/RestClient.h"
#include "ui/main/HelpAddress.h"

namespace mainwindow {
namespace {

// Path and query as they go on the request line; the fragment stays here.
QString pathWithQuery(const QUrl& url) {
    // Stays percent-encoded, since a decoded space would break the request line; an address with
    // no path asks for the root.
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty()) path = QStringLiteral("/");
    if (url.hasQuery()) path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return path;
}

// Counts the fetch threads still running, and has the application object
// cancel them and wait for them as it goes.
class RunningFetches {
public:
    // Never destroyed: a thread may still end during static destruction.
    static RunningFetches& instance() {
        static auto* const fetches = new RunningFetches;
        return *fetches;
    }

    void started() {
        const std::lock_guard lock(mutex_);
        ++running_;
        QCoreApplication* const application = QCoreApplication::instance();
        // Qt runs post routines while the application object is being destroyed. Remembering which
        // object was served registers the routine once for it, not once per fetch.
        if (application != nullptr && application != waitsBeforeExit_) {
            waitsBeforeExit_ = application;
            qAddPostRoutine([] {
                HelpPageFetch::cancelBackgroundFetches();
                HelpPageFetch::waitForBackgroundFetches(HelpPageFetch::kExitWaitMs);
            });
        }
    }

    void ended() {
        const std::lock_guard lock(mutex_);
        --running_;
        allEnded_.notify_all();
    }

    // Raised once the program goes: every fetch, running or new, ends.
    const std::atomic<bool>& cancelled() const { return cancelled_; }
    void cancelAll() { cancelled_ = true; }

    bool waitForAll(int timeoutMs) {
        std::unique_lock lock(mutex_);
        // Returns true at once when nothing runs, and false if the time is up first.
        return allEnded_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable allEnded_;
    int running_ = 0;
    std::atomic<bool> cancelled_{false};
    const QCoreApplication* waitsBeforeExit_ = nullptr;  // only compared, never used
};

}  // namespace

HelpPageFetch::HelpPageFetch(QUrl url, QString caFile) : url_(std::move(url)), caFile_(std::move(caFile)) {}

HelpPageResult HelpPageFetch::run() const {
    HelpPageResult result;
    if (!pageAddressAllowed(url_)) return result;
    const bool tls = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

    kits::RestClient client;
    client.SetCaFile(caFile_);
    client.SetConnectTimeoutMs(kConnectTimeoutMs);
    client.SetIdleTimeoutMs(kIdleTimeoutMs);
    client.SetLargestReplyBytes(kLargestPageBytes);
    // The client keeps a pointer to the flag, which stays valid because the counter object is
    // never destroyed.
    client.SetCancelFlag(&RunningFetches::instance().cancelled());
    if (!client.Connect(url_.host(), url_.port(tls ? 443 : 80), tls, false)) return result;

    const QString page = client.FullRequestNoBody(QStringLiteral("GET"), pathWithQuery(url_));
    result.status = client.ResponseStatusCode();
    if (result.status != 200) return result;
    // A 200 reply can still fail in transfer, for example by passing the size limit. The page then
    // stays empty and the problem line makes shown() false.
    if (!client.LastMethodSuccess()) {
        result.problem = QStringLiteral("Help page not shown: ") + client.LastErrorText();
        return result;
    }
    result.page = page;
    return result;
}

void HelpPageFetch::startInBackground(std::function<void(const HelpPageResult&)> onArrival) const {
    RunningFetches::instance().started();
    // The thread works on its own copy, so this object may go as soon as the call returns.
    std::thread([fetch = *this, onArrival = std::move(onArrival)]() mutable {
        HelpPageResult result = fetch.run();
        if (QCoreApplication* const application = QCoreApplication::instance()) {
            // Queued, so onArrival runs in the application's thread from its event loop, not on
            // this one.
            QMetaObject::invokeMethod(
                application,
                [onArrival = std::move(onArrival), result = std::move(result)] { onArrival(result); },
                Qt::QueuedConnection);
        }
        // Comes after the post, so that a waiter doesn't see zero while this thread still uses the
        // application object.
        RunningFetches::instance().ended();
    }).detach();
}

void HelpPageFetch::cancelBackgroundFetches() { RunningFetches::instance().cancelAll(); }

bool HelpPageFetch::waitForBackgroundFetches(int timeoutMs) {
    return RunningFetches::instance().waitForAll(timeoutMs);
}

}  // namespace mainwindow

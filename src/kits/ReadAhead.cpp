/*
 * Runs GETs on worker threads ahead of need and hands their outcomes to clients that ask later.
 * start() queues a batch of Read records and a thread that works through them in order; run()
 * publishes first the connect outcome and then the reply. awaitConnect() and takeReply() look a
 * record up by target, and by path for a reply, and wait on one condition variable until the field
 * they need is known. The list and the outcomes are guarded by mutex_, while stopping_ is an
 * atomic that ends waits and transfers alike.
 */
#include "kits/ReadAhead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kits/ReadAheadReplies.h"
#include "kits/RestClient.h"

namespace kits {
namespace {

using SteadyClock = std::chrono::steady_clock;
using readahead::ConnectOutcome;
using readahead::Reply;
using readahead::Target;

// Longest single wait for a read, so that a raised cancel flag is seen.
constexpr std::chrono::milliseconds kWaitSlice(50);

// How long a read's successful connect stands for another client's: later,
// the service may have gone away, and a client must find that out itself.
constexpr std::chrono::milliseconds kConnectStandsFor(2000);

// A read's own client must not take its (or a sibling's) outcome.
thread_local bool onReadThread = false;

bool sameTarget(const Target& a, const Target& b) {
    return a.host == b.host && a.port == b.port && a.tls == b.tls && a.caFile == b.caFile;
}

// Shared by the list, its worker and the clients waiting on it, so a record dropped from the list
// stays alive while one of them uses it. target, path and dropAt are set before the thread starts
// and not changed later, which lets run() read them without the lock.
struct Read {
    Target target;
    QString path;
    SteadyClock::time_point dropAt;
    bool connectKnown = false;
    SteadyClock::time_point connectKnownAt;
    ConnectOutcome connect;
    bool replyKnown = false;
    Reply reply;
    bool taken = false;
};

class Reads {
public:
    // Never destroyed: the reads' threads must be ended by stopAll() while
    // libcurl is still whole, not during the program's static tear-down.
    static Reads& instance() {
        static auto* reads = new Reads;
        return *reads;
    }

    void start(const Target& target, const QStringList& paths, int connectTimeoutMs, int idleTimeoutMs,
               int unusedAfterMs) {
        std::vector<std::shared_ptr<Read>> batch;
        // One drop time for the whole batch, counted from start() and not from when each GET is
        // sent.
        const auto dropAt = SteadyClock::now() + std::chrono::milliseconds(unusedAfterMs);
        for (const QString& path : paths) {
            auto read = std::make_shared<Read>();
            read->target = target;
            read->path = path;
            read->dropAt = dropAt;
            batch.push_back(read);
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        reads_.insert(reads_.end(), batch.begin(), batch.end());
        threads_.emplace_back([this, batch, connectTimeoutMs, idleTimeoutMs] {
            onReadThread = true;
            for (const auto& read : batch) {
                if (stopping_) break;
                run(*read, connectTimeoutMs, idleTimeoutMs);
            }
        });
    }

    void stopAll() {
        stopping_ = true;
        std::vector<std::thread> threads;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // The threads are taken out under the lock but joined after its release: a worker
            // needs mutex_ to publish, so joining while holding it would deadlock.
            threads.swap(threads_);
            reads_.clear();
        }
        changed_.notify_all();
        for (std::thread& thread : threads) thread.join();
        // Lowered again so that a later start() can run its reads.
        stopping_ = false;
    }

    std::optional<ConnectOutcome> awaitConnect(const Target& target, const std::atomic<bool>* cancel) {
        if (onReadThread) return std::nullopt;
        std::unique_lock<std::mutex> lock(mutex_);
        dropUnused();
        const auto now = SteadyClock::now();
        // The first match is the oldest. A connect still under way counts as fresh; a known one
        // must be less than 2000 ms old, so 1999 ms matches and 2000 ms does not. A read that
        // connected stays listed, so several clients may use its connect outcome.
        const auto found = std::find_if(reads_.begin(), reads_.end(), [&](const auto& read) {
            const bool fresh = !read->connectKnown || now - read->connectKnownAt < kConnectStandsFor;
            return !read->taken && fresh && sameTarget(read->target, target);
        });
        if (found == reads_.end()) return std::nullopt;
        const std::shared_ptr<Read> read = *found;
        if (!waitUntil(lock, cancel, [&] { return read->connectKnown; })) return std::nullopt;
        // A failure is news once; the next client tries for itself.
        if (!read->connect.connected) forget(read);
        return read->connect;
    }

    std::optional<Reply> takeReply(const Target& target, const QString& path,
                                   const std::atomic<bool>* cancel) {
        if (onReadThread) return std::nullopt;
        std::unique_lock<std::mutex> lock(mutex_);
        dropUnused();
        const auto found = std::find_if(reads_.begin(), reads_.end(), [&](const auto& read) {
            return !read->taken && read->path == path && sameTarget(read->target, target);
        });
        if (found == reads_.end()) return std::nullopt;
        const std::shared_ptr<Read> read = *found;
        // Claimed before the wait, which releases the lock: a second client asking for the same
        // path meanwhile finds this read gone.
        read->taken = true;
        forget(read);
        if (!waitUntil(lock, cancel, [&] { return read->replyKnown; })) return std::nullopt;
        // A failed connect sets replyKnown with no reply filled in, so there is nothing to hand
        // out.
        if (!read->connect.connected) return std::nullopt;
        return read->reply;
    }

private:
    void run(Read& read, int connectTimeoutMs, int idleTimeoutMs) {
        RestClient client;
        client.SetConnectTimeoutMs(connectTimeoutMs);
        client.SetIdleTimeoutMs(idleTimeoutMs);
        client.SetCaFile(read.target.caFile);
        // stopping_ doubles as the client's cancel flag, so stopAll() also ends a transfer under
        // way.
        client.SetCancelFlag(&stopping_);
        const bool connected = client.Connect(read.target.host, read.target.port, read.target.tls, true);
        publish([&] {
            read.connectKnown = true;
            read.connectKnownAt = SteadyClock::now();
            read.connect = {connected, client.LastErrorText()};
            // Without a connection no reply will follow, so a takeReply() already waiting is
            // released now.
            read.replyKnown = !connected;
        });
        if (!connected) return;
        const QString body = client.FullRequestNoBody(QStringLiteral("GET"), read.path);
        publish([&] {
            read.replyKnown = true;
            read.reply = {client.LastMethodSuccess(), client.ResponseStatusCode(),
                          client.ResponseStatusText(), body, client.LastErrorText()};
        });
    }

    template <class Change>
    void publish(Change change) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    // False when cancel (or stopAll) ended the wait first.
    template <class Ready>
    bool waitUntil(std::unique_lock<std::mutex>& lock, const std::atomic<bool>* cancel, Ready ready) {
        while (!ready()) {
            if (stopping_ || (cancel != nullptr && cancel->load())) return false;
            // A cancel flag is raised without a notification, so the wait is cut into slices,
            // after each of which the flag is read again.
            changed_.wait_for(lock, kWaitSlice);
        }
        return true;
    }

    void forget(const std::shared_ptr<Read>& read) { std::erase(reads_, read); }

    // There is no timer: expired records go when a client next looks something up. A GET still
    // under way runs on, as its worker holds the record.
    void dropUnused() {
        const auto now = SteadyClock::now();
        std::erase_if(reads_, [now](const auto& read) { return read->dropAt < now; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Read>> reads_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
};

}  // namespace

void ReadAhead::start(const ServiceEndpoint& endpoint, const QStringList& pathsWithQuery,
                      int connectTimeoutMs, int idleTimeoutMs, int unusedAfterMs) {
    const Target target{endpoint.host, endpoint.port, endpoint.tls, ServiceSettings::current().caFile()};
    Reads::instance().start(target, pathsWithQuery, connectTimeoutMs, idleTimeoutMs, unusedAfterMs);
}

void ReadAhead::stopAll() { Reads::instance().stopAll(); }

namespace readahead {

std::optional<ConnectOutcome> awaitConnect(const Target& target, const std::atomic<bool>* cancel) {
    return Reads::instance().awaitConnect(target, cancel);
}

std::optional<Reply> takeReply(const Target& target, const QString& pathWithQuery,
                               const std::atomic<bool>* cancel) {
    return Reads::instance().takeReply(target, pathWithQuery, cancel);
}

}  // namespace readahead
}  // namespace kits

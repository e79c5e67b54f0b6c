#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace mainwindow {

// What one fetch of the help page brought back.
struct HelpPageResult {
    // HTTP status of the reply; 0 when none arrived.
    int status = 0;
    // The page; set only when it arrived whole with status 200.
    QString page;
    // One line for the log when a 200 page arrived but is not shown (too
    // large, cut off); "" otherwise. Ordinary failures are not logged.
    QString problem;

    bool shown() const { return status == 200 && problem.isEmpty(); }
};

// Fetches the help page once, blocking, so it runs on a worker thread. Only
// addresses pageAddressAllowed() accepts are fetched; redirects are not
// followed, and nothing but the page itself is requested.
class HelpPageFetch {
public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kIdleTimeoutMs = 30000;
    // A longer page is refused rather than shown cut off.
    static constexpr qint64 kLargestPageBytes = 1024 * 1024;

    // caFile: PEM roots to trust; empty means the system's.
    HelpPageFetch(QUrl url, QString caFile);

    HelpPageResult run() const;

    // Runs the fetch on a thread of its own and hands the result to
    // onArrival on the main thread. Returns at once: while the program runs
    // nothing waits for the thread.
    void startInBackground(std::function<void(const HelpPageResult&)> onArrival) const;

    // Ends every fetch, running or still to come, within a fraction of a
    // second; what they bring back is not shown.
    static void cancelBackgroundFetches();
    // Waits up to timeoutMs for the background fetches still running; true
    // when none is left. As the application object goes it cancels them and
    // waits, so no fetch is left inside libcurl or OpenSSL while the process
    // tears them down.
    static bool waitForBackgroundFetches(int timeoutMs);
    static constexpr int kExitWaitMs = 3000;

private:
    QUrl url_;
    QString caFile_;
};

}  // namespace mainwindow

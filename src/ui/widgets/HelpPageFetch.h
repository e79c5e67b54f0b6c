#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "platform/BackgroundWork.h"

namespace platform {
class ResultDoor;
}

namespace ui {

// What one fetch of the help page brought back.
struct HelpPageResult {
    // HTTP status of the reply; 0 when none arrived.
    int status = 0;
    // The page as text, decoded as a browser would (kits/PageText.h), or
    // the bytes that came (a picture); set only when it arrived whole with
    // status 200.
    QString page;
    QByteArray bytes;
    // The picture decoded from bytes, when the fetch's worker step made one,
    // or the size its header gives, when the step read only that.
    QImage picture;
    QSize pictureSize;
    // Why a 200 reply is not shown (too large, cut off, a picture refused),
    // for the log line of the one who asked; "" otherwise. Ordinary
    // failures are not logged.
    QString problem;
    // Why no 200 reply came (no connection, another status), for the help
    // page's own log line: a panel left blank says why in the log. A
    // missing picture or sheet is left unlogged, as a browser leaves it.
    QString failure;

    bool shown() const { return status == 200 && problem.isEmpty(); }
};

// The log line for a resource of a page that came and is not shown:
// "<what> not shown: <problem> (<address>)".
QString notShownLine(const QString& what, const QString& problem, const QUrl& url);

// Fetches one thing of the maker's site once (the help page, or a picture
// or style sheet of it), blocking, so it runs on a worker thread. Only
// addresses pageAddressAllowed() accepts are fetched; redirects are not
// followed.
class HelpPageFetch {
public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kIdleTimeoutMs = 30000;
    // A longer page is refused rather than shown cut off.
    static constexpr qint64 kLargestPageBytes = 1024 * 1024;
    // A picture is bounded by what it decodes to (PictureAllowance); its
    // file may be as large as an ordinary screenshot or photo is.
    static constexpr qint64 kLargestPictureBytes = 16LL * 1024 * 1024;

    // What is fetched: a page or style sheet is read as text, a picture's
    // bytes never are.
    enum class Content { Text, Picture };

    // caFile: PEM roots to trust; empty means the system's.
    HelpPageFetch(QUrl url, QString caFile, Content content = Content::Text);

    // Blocks; ends early, as a network error, once `cancelled` is raised.
    HelpPageResult run(const platform::BackgroundWork::CancelFlag* cancelled = nullptr) const;

    // Work on a result that arrived whole, done on the worker thread before
    // the result is handed on (decoding a picture); it ends soon once
    // `cancelled` rises.
    using WorkerStep =
        std::function<void(HelpPageResult& result, const platform::BackgroundWork::CancelFlag& cancelled)>;

    // Runs the fetch, then workerStep when the result is shown, as
    // background work, and hands the result to onArrival on receiver's
    // thread, unless receiver is gone or the work was cancelled by then.
    // Dropping the handle cancels the fetch.
    platform::BackgroundWork::Handle startInBackground(QObject* receiver,
                                                       std::function<void(const HelpPageResult&)> onArrival,
                                                       WorkerStep workerStep = {}) const;
    // The same, handed on through `door`: the one who asked may abandon the
    // fetch (Handle::abandon) and go without waiting for it.
    platform::BackgroundWork::Handle startInBackground(std::shared_ptr<platform::ResultDoor> door,
                                                       std::function<void(const HelpPageResult&)> onArrival,
                                                       WorkerStep workerStep) const;

private:
    // The fetch and its step, as run on the worker.
    auto workerBody(WorkerStep workerStep) const;

    QUrl url_;
    QString caFile_;
    Content content_;
};

}  // namespace ui

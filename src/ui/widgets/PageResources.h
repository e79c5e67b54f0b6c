#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "platform/BackgroundWork.h"

class QTextDocument;

namespace platform {
class ResultDoor;
}

namespace ui {

struct HelpPageResult;
class PictureAllowance;

// The pictures of one shown page. Only what
// resourceAddress() allows is fetched, each once, by the page fetch's rules
// (size cap, no redirects), as background work, where pictures are also
// decoded within the page's PictureAllowance (and with it the process's)
// and made ready to draw; the log says of each picture not shown why, and
// once all have arrived, how many of the page's were not;
// what arrives is kept for the next lay-out, a picture as one pixmap
// however often the page shows it.
// At most kMostAtOnce fetches run at a time, the others wait in the order
// they were asked for: a page's work holds a few threads, and the memory
// they used comes back. A new page, or the end, abandons what still runs
// without waiting for it.
class PageResources : public QObject {
    Q_OBJECT

public:
    static constexpr int kNarrowestViewer = 320;
    static constexpr int kMostAtOnce = 4;

    explicit PageResources(QObject* parent = nullptr);
    ~PageResources() override;

    // A new page: forgets what the last one had and abandons its fetches.
    // Relative names count from `base`; only addresses of `site` load.
    void reset(const QUrl& base, const QUrl& site);
    void setCaFile(const QString& caFile) { caFile_ = caFile; }
    // Pictures are scaled down to twice the width of the viewer they are
    // for (of a narrower viewer, twice kNarrowestViewer) before they arrive.
    void setViewerWidth(int width) { largestPictureWidth_ = 2 * std::max(width, kNarrowestViewer); }

    // What arrived for `name`; an invalid value while it is on its way (the
    // first ask starts the fetch), or when it is not to be had.
    QVariant lookup(int type, const QUrl& name);
    // The same for the picture a page names `name`, as its drawer asks for
    // every picture on show at every paint: each name's address is worked
    // out once a page.
    QVariant picture(const QString& name);
    // Asked for and not yet arrived, running or waiting.
    int pending() const { return static_cast<int>(pending_.size()); }
    // The size the header of the picture fetched from `address` gave, shown
    // or not; invalid while it has not arrived, or when it gave none.
    QSize pictureSize(const QUrl& address) const { return sizes_.value(address); }
    // The picture fetched from `address` has arrived and cannot be drawn.
    bool missing(const QUrl& address) const {
        const auto known = known_.constFind(address);
        return known != known_.constEnd() && !known->isValid();
    }
    // The address a picture named `name` on the page is fetched from (empty
    // when it is not fetched at all): what arrived() tells.
    QUrl addressOf(const QUrl& name) const;
    int running() const { return running_; }

signals:
    // One fetch has ended, of the address `url` (shown or not): its picture
    // can be laid out.
    void arrived(const QUrl& url);
    // The last fetch on its way has ended.
    void allArrived();

private:
    QVariant knownOrFetched(const QUrl& url);
    void fetch(const QUrl& url);
    void start(const QUrl& url);
    void startWaiting();
    void received(const QUrl& url, const HelpPageResult& result);
    void abandonAll();

    QUrl base_;
    QUrl site_;
    // Shared with the decoding workers; a new page starts a new one.
    std::shared_ptr<PictureAllowance> allowance_;
    // The way this page's results come back; closed when the page goes.
    std::shared_ptr<platform::ResultDoor> door_;
    QString caFile_;
    int largestPictureWidth_ = 1024;
    // By address: what arrived (an empty value for one that could not be
    // had, so it is not asked for again).
    QHash<QUrl, QVariant> known_;
    QHash<QUrl, QSize> sizes_;
    // The address of each name the page's drawer asked for.
    QHash<QString, QUrl> addressByName_;
    // Pictures not shown, and how many of them the log was told of.
    int notShown_ = 0;
    int notShownTold_ = 0;
    QSet<QUrl> pending_;
    std::deque<QUrl> waiting_;
    int running_ = 0;
    std::vector<platform::BackgroundWork::Handle> fetches_;
};

}  // namespace ui

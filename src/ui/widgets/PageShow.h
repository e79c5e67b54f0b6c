#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "platform/BackgroundWork.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/ReaderLimits.h"

class QTextEdit;

namespace platform {
class ResultDoor;
}

namespace ui {

class PageResources;
struct ReadPage;

// Shows pages in one viewer: each page is read in the background
// (readPage(): parsed, rebuilt, its sheets read, weighed by a trial
// lay-out), and the main thread only lays out what came back, once, then
// again as its pictures arrive, within kMostRelayoutNs of its own time.
// A page asked for while another is read wins; the other is abandoned, not
// waited for.
class PageShow : public QObject {
    Q_OBJECT

public:
    // The main thread's own time a page's pictures may take to lay out as
    // they arrive, one or a few at a time; past it the page is laid out
    // once more when the last has arrived.
    static constexpr qint64 kMostRelayoutNs = 100'000'000;

    PageShow(QTextEdit& view, PageResources& resources);
    ~PageShow() override;

    void setCaFile(const QString& caFile) { caFile_ = caFile; }
    // Reads `html` and shows it when read. Relative names count from
    // `base`; pictures and sheets load only from `site`.
    void show(const QString& html, const QUrl& base, const QUrl& site, const ReaderLimits& limits);
    // True from show() until that page is on show.
    bool reading() const { return awaiting_; }
    // The shown page's links that ask for another window, as it writes them.
    const QStringList& newWindowLinks() const { return newWindowLinks_; }

signals:
    // A page was read and laid out.
    void shown();
    // Pictures arrived and the page was laid out again with them.
    void resourcesShown();

private:
    // Closes the door of the page being read and abandons its reading.
    void letGoOfReading();
    TrialView trialView() const;
    void present(const ReadPage& read, const QUrl& base, const QUrl& site);
    void pictureArrived();
    void relayOut();

    QTextEdit& view_;
    PageResources& resources_;
    QString caFile_;
    std::shared_ptr<platform::ResultDoor> door_;
    platform::BackgroundWork::Handle reading_;
    bool awaiting_ = false;
    QStringList newWindowLinks_;
    QTimer relayoutTimer_;
    qint64 relayoutNs_ = 0;
    qint64 lastLayoutNs_ = 0;
};

}  // namespace ui

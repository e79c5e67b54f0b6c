#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

#include "platform/BackgroundWork.h"
#include "ui/widgets/LayoutTrial.h"
#include "ui/widgets/ReaderLimits.h"

namespace platform {
class ResultDoor;
}

namespace ui {

class PageResources;
struct ReadPage;

// Shows pages in one viewer: each page is read in a page reader process
// (readInReader(): parsed, rebuilt, its sheets read, weighed by a trial
// lay-out in a viewer like this one), and the main thread only lays out
// what came back, once, then again as pictures of no given size arrive,
// while what the page has cost it stays within its allowance.
// A page asked for while another is read wins; the other's reader is
// killed, not waited for.
class PageShow : public QObject {
    Q_OBJECT

public:
    // A viewer narrower than this lays its page out at this width and
    // scrolls sideways: every page is weighed at it, so no width a viewer
    // can take makes a page longer than the trial found.
    static constexpr int kNarrowestLayout = 200;
    // The main thread's own time a page may take in all, pictures laid out
    // as they arrive included, in budgets of the trial lay-out (whose page
    // cost at most one): what showing it costs beside the trial, and a
    // little for the pictures of a page well within budget.
    static constexpr double kAllowanceInBudgets = 1.2;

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
    // The viewer as a page is weighed for it.
    TrialView trialView() const;

signals:
    // A page was read and laid out.
    void shown();
    // Pictures arrived and the page was laid out again with them.
    void resourcesShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Kills the reader of the page being read and closes its door.
    void letGoOfReading();
    void present(const ReadPage& read, const QUrl& base, const QUrl& site);
    void pictureArrived(const QUrl& url);
    void relayOut();
    // The wrap mode the viewer was switched to, if it was.
    std::optional<QTextEdit::LineWrapMode> keepNarrowestLayout();
    void layOutWhole();

    QTextEdit& view_;
    // Known by its address alone: its events come also while the view goes.
    QObject* const viewport_;
    PageResources& resources_;
    QString caFile_;
    std::shared_ptr<platform::ResultDoor> door_;
    platform::BackgroundWork::Handle reading_;
    bool awaiting_ = false;
    QStringList newWindowLinks_;
    QTimer relayoutTimer_;
    // The main thread's time the page on show has taken, and may.
    qint64 spentNs_ = 0;
    qint64 allowanceNs_ = 0;
    qint64 lastLayoutNs_ = 0;
    bool relayoutWanted_ = false;
    // The addresses of the pictures whose arrival changes the lay-out.
    QSet<QUrl> unsized_;
};

}  // namespace ui

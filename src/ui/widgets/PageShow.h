#pragma once

#include <QHash>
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
#include "ui/widgets/PageReading.h"
#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/PicturePlaces.h"
#include "ui/widgets/ReaderLimits.h"

namespace platform {
class ResultDoor;
}

namespace ui {

class PageResources;

// Shows pages in one viewer: each page is read in a page reader process
// (readInReader(): parsed, rebuilt, its sheets read, weighed by a trial
// lay-out in a viewer like this one), and the main thread only lays out
// what came back. The text does not wait for the pictures: each picture
// has the box its page gives it (PictureBox), and one that arrives is only
// drawn into it. Once pictures whose box needs their own size have
// arrived, the page is read again with those sizes and the main thread
// swaps in what that reading weighed: nothing is laid out at a size a
// trial did not weigh.
// A page asked for while another is read wins; the other's reader is
// killed, not waited for.
class PageShow : public QObject {
    Q_OBJECT

public:
    // A viewer narrower than this lays its page out at this width and
    // scrolls sideways: every page is weighed at it, so no width a viewer
    // can take makes a page longer than the trial found.
    static constexpr int kNarrowestLayout = 200;
    // The main thread's own time a page may take, in budgets of the trial
    // lay-out (whose page cost at most one): what showing it costs beside
    // the trial.
    static constexpr double kAllowanceInBudgets = 1.2;

    PageShow(QTextEdit& view, PageResources& resources);
    ~PageShow() override;

    void setCaFile(const QString& caFile) { caFile_ = caFile; }
    // Reads `html` and shows it when read. Relative names count from
    // `base`; pictures and sheets load only from `site`.
    void show(const QString& html, const QUrl& base, const QUrl& site, const ReaderLimits& limits);
    // True from show() until that page is on show.
    bool reading() const { return awaiting_; }
    // Pictures have brought sizes the page on show was not weighed with:
    // it is, or soon will be, read again with them.
    bool reweighPending() const;
    // The shown page's links that ask for another window, as it writes them.
    const QStringList& newWindowLinks() const { return newWindowLinks_; }
    // The viewer as a page is weighed for it.
    TrialView trialView() const;

signals:
    // A page was read and laid out.
    void shown();
    // The page's last picture on its way arrived and is drawn.
    void resourcesShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Kills the reader of the page being read and closes its door.
    void letGoOfReading();
    void present(const ReadPage& read, const QUrl& base, const QUrl& site);
    QHash<QUrl, QStringList> byAddress(const QStringList& names) const;
    // What arrives for the page on show.
    void pictureArrived(const QUrl& address);
    // Learns where the pictures of the page just laid out are.
    void findPictures();
    void repaintArrivals();
    bool mayLayOutBeforeTheLast() const;
    void allPicturesArrived();
    void scheduleReweigh();
    // Reads the page on show again with its pictures' sizes known so far.
    void reweigh();
    void swapIn(const ReadPage& read, const PicturesKnown& weighed);
    void logCuts(const QStringList& cuts);
    // What is known of the pictures differs from what the page on show was
    // weighed with.
    bool reweighWanted() const;
    // The page, weighed with all its pictures' sizes, is done with.
    void finishWhenSettled();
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

    // The page on show, as asked for and as its reading fetched it: what
    // its reading again starts from.
    PageRequest request_;
    ResourcesRead resourcesRead_;
    // Its pictures whose box needs their own size, and those with an alt
    // text, by address; the names the page gives each.
    QHash<QUrl, QStringList> unsizedByAddress_;
    QHash<QUrl, QStringList> withAltByAddress_;
    // The names of its pictures whose box needs their own size.
    QSet<QString> unsizedNames_;
    // A picture's box is a share of the viewer's width.
    bool widthDependent_ = false;
    // What is known of its pictures (and the width a share is of), and
    // what the page on show was weighed with.
    PicturesKnown known_;
    PicturesKnown weighed_;
    bool reweighing_ = false;
    int reweighs_ = 0;
    // The main thread's processor time the page on show last took to lay
    // out, and what its pictures have cost it so far, in all and in
    // repaints.
    qint64 layoutNs_ = 0;
    qint64 picturesCostNs_ = 0;
    qint64 repaintsCostNs_ = 0;
    // What the log last said the page on show was cut to, so that a page
    // weighed again and cut otherwise says so once.
    QStringList cutsLogged_;
    QTimer reweighTimer_;
    // Arrivals gathered into one repaint, by address, and where the
    // pictures of the page on show are.
    QTimer repaintTimer_;
    QSet<QUrl> arrivals_;
    PicturePlaces places_;
};

}  // namespace ui

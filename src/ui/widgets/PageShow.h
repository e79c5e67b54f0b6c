#pragma once

#include <QObject>
#include <QStringList>
#include <QTextEdit>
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
// (readInReader(): parsed, rebuilt, its sheets and its pictures' headers
// read, weighed by a trial lay-out in a viewer like this one), and the main
// thread only lays out what came back, once. Every picture of it has its
// box by then (PictureBox), so one that arrives is only drawn: nothing is
// laid out again at a size the trial did not weigh.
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
};

}  // namespace ui

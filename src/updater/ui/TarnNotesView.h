#pragma once

#include <QSet>
#include <QUrl>
#include <functional>

#include "ui/widgets/PageBrowser.h"

namespace Tarn {

// The release-notes viewer of the update window: rich text, no scripts,
// never a local file. Pictures and style sheets load only from the notes'
// own site, by the help page's fetch rules (https or loopback, size cap).
// The notes go through the page reader as every page does, in the
// background, so that they never hold the window up; notes too costly to
// lay out are cut, with a note saying so.
//
// The viewer never navigates. Every page it is to load is first put to its
// owner's cancelLoad; a clicked link is such a request. A link that asks
// for a new window (a target other than the same frame) goes to the viewer
// newWindow returns, and is put to that viewer's cancelLoad instead.
class TarnNotesView : public ui::PageBrowser {
    Q_OBJECT

public:
    // True refuses the load of that address.
    using CancelLoad = std::function<bool(const QUrl& url)>;
    // The viewer that takes a page meant for a new window, or nullptr.
    using NewWindow = std::function<TarnNotesView*()>;

    explicit TarnNotesView(QWidget* parent = nullptr);

    void setCancelLoad(CancelLoad cancelLoad) { cancelLoad_ = std::move(cancelLoad); }
    void setNewWindow(NewWindow newWindow) { newWindow_ = std::move(newWindow); }

    // Shows the notes, once read, unless cancelLoad refuses them (notesShown()
    // says when they are on show). Relative references
    // count from `site` when it is a web address (the notes' own address),
    // else from baseFile, where they name nothing that is loaded. Only
    // pictures and style sheets of `site` load.
    void showNotes(const QString& html, const QString& baseFile, const QUrl& site = {});
    // Asks to load a page: cancelLoad decides; the viewer itself never
    // shows a page it did not get as notes.
    void requestLoad(const QUrl& url);

    // The shown notes' links that ask for a new window, resolved.
    const QSet<QUrl>& newWindowAddresses() const { return newWindowLinks_; }

    // Opens an http or https address in the desktop's browser; any other is
    // ignored. Tests record instead.
    static void OpenInBrowser(const QUrl& url);
    static void SetBrowserOpener(std::function<void(const QUrl&)> open);

signals:
    // Notes given to showNotes() were read and laid out.
    void notesShown();

private:
    void linkClicked(const QUrl& url);

    CancelLoad cancelLoad_;
    NewWindow newWindow_;
    QSet<QUrl> newWindowLinks_;
};

}  // namespace Tarn

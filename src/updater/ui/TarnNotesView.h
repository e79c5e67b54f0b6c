#pragma once

#include <QSet>
#include <QTextBrowser>
#include <QUrl>
#include <functional>

namespace ui {
class PageResources;
class PageShow;
}  // namespace ui

namespace Tarn {

// The release-notes viewer of the update window: rich text, no scripts,
// never a local file. Pictures and style sheets load only from the notes'
// own site, by the help page's fetch rules (https or loopback, size cap).
// The notes go through the page reader as every page does
// (ui/widgets/PageReading.h), in the background, so that they never hold
// the window up; their text is cut past kLongestNotes characters, with a
// note saying so.
//
// The viewer never navigates. Every page it is to load is first put to its
// owner's cancelLoad; a clicked link is such a request. A link that asks
// for a new window (a target other than the same frame) goes to the viewer
// newWindow returns, and is put to that viewer's cancelLoad instead.
class TarnNotesView : public QTextBrowser {
    Q_OBJECT

public:
    static constexpr qsizetype kLongestNotes = 100000;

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

    QVariant loadResource(int type, const QUrl& name) override;
    // Pictures still on their way.
    int resourcesPending() const;
    // True while notes are being read.
    bool reading() const;

    // The notes as the reader rebuilds them for lay-out: cut past
    // kLongestNotes characters of text and bounded in cost.
    static QString shownNotes(const QString& html);
    // The addresses of the links that ask for a new window.
    static QSet<QUrl> newWindowLinks(const QString& html, const QUrl& base);

    // Opens an http or https address in the desktop's browser; any other is
    // ignored. Tests record instead.
    static void OpenInBrowser(const QUrl& url);
    static void SetBrowserOpener(std::function<void(const QUrl&)> open);

signals:
    // Notes given to showNotes() were read and laid out.
    void notesShown();
    // Pictures arrived and the notes were laid out again.
    void resourcesShown();

private:
    void linkClicked(const QUrl& url);

    CancelLoad cancelLoad_;
    NewWindow newWindow_;
    ui::PageResources* resources_ = nullptr;
    ui::PageShow* show_ = nullptr;
    QSet<QUrl> newWindowLinks_;
};

}  // namespace Tarn

#pragma once

#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include "ui/widgets/ReaderLimits.h"

namespace ui {

class PageResources;
class PageShow;

// A viewer of web pages, as every viewer of the program shows them: each
// page read in a page reader process and weighed there (PageShow), its
// pictures fetched and decoded in the background by the page fetch's rules
// (PageResources), nothing local ever read (PageDocument), no script ever
// run, and no link followed by the viewer itself: what a click does is the
// owner's (anchorClicked).
class PageBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit PageBrowser(QWidget* parent = nullptr);
    ~PageBrowser() override;

    // PEM roots to trust for the page's pictures and sheets (empty: the
    // system's).
    void setCaFile(const QString& caFile);
    const QString& caFile() const { return caFile_; }

    // Reads `html` in the background and shows it once read; a page asked
    // for while another is read wins. Relative names count from `base`;
    // pictures and sheets load only from `site`.
    void showPage(const QString& html, const QUrl& base, const QUrl& site, const ReaderLimits& limits);
    // True from showPage() until that page is on show.
    bool reading() const;
    // Pictures of the shown page still on their way.
    int resourcesPending() const;
    // The shown page's links that ask for another window, as it writes them.
    const QStringList& newWindowLinks() const;

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    // A page given to showPage() was read and laid out.
    void pageShown();
    // The page's pictures on their way have all arrived and are drawn.
    void resourcesShown();

private:
    QString caFile_;
    PageResources* resources_ = nullptr;
    PageShow* show_ = nullptr;
};

}  // namespace ui

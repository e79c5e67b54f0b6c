#pragma once

#include <QTextBrowser>
#include <QUrl>

#include "platform/BackgroundWork.h"

namespace mainwindow {

struct HelpPageResult;

// The help panel's viewer: shows one page fetched from the maker's web site
// as rich text. It runs no scripts and loads nothing besides the page
// itself (images, style sheets and links are refused), and fetches only
// addresses that pageAddressAllowed() accepts, without following redirects.
//
// The page is fetched as background work. Closing the viewer cancels the
// fetch, which ends within a fraction of a second.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpBrowser(QWidget* parent = nullptr);

    // Starts fetching the page; the view changes when it arrives.
    void LoadURL(const QUrl& url);
    // Fetches the last page again; does nothing while a fetch is under way.
    void Refresh();
    // Where pages come from; PEM roots to trust (empty: the system's).
    void setCaFile(const QString& caFile) { caFile_ = caFile; }
    QUrl pageUrl() const { return url_; }
    // How many pages have arrived and been shown.
    int pagesShown() const { return pagesShown_; }
    bool fetching() const { return fetching_; }

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void pageShown();

private:
    void arrived(const HelpPageResult& result);

    QUrl url_;
    QString caFile_;
    platform::BackgroundWork::Handle fetch_;
    bool fetching_ = false;
    int pagesShown_ = 0;
};

}  // namespace mainwindow

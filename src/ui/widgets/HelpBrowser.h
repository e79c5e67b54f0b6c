#pragma once

#include <QUrl>
#include <functional>
#include <memory>

#include "platform/BackgroundWork.h"
#include "ui/widgets/PageBrowser.h"

namespace platform {
class ResultDoor;
}

namespace ui {

struct HelpPageResult;

// The help panel's viewer: shows pages of the maker's web site as a page.
// Pictures and style sheets of the same site load by the same fetch rules
// as the page (pageAddressAllowed(), size cap, no redirects); nothing of
// another site loads, nothing local is ever read, and no script ever runs.
// A clicked link to a page of the site opens in the panel; a link to
// anywhere else goes to the desktop's browser through the opener.
//
// The page is fetched, read and shown as background work. Closing the
// viewer or opening another page lets go of that work without waiting.
class HelpBrowser : public PageBrowser {
    Q_OBJECT

public:
    // Opens an address outside the site (the desktop's browser).
    using Opener = std::function<void(const QUrl&)>;

    explicit HelpBrowser(QWidget* parent = nullptr);
    ~HelpBrowser() override;

    // Starts fetching the page; the view changes when it arrives. Unless
    // setSite() named one, the site is that of the page on show.
    void LoadURL(const QUrl& url);
    // Fetches the last page again; does nothing while a fetch is under way.
    void Refresh();
    // The maker's site: its pages open in the panel.
    void setSite(const QUrl& site) {
        site_ = site;
        siteGiven_ = true;
    }
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    QUrl pageUrl() const { return url_; }
    // How many pages have arrived, been read and been shown.
    int pagesShown() const { return pagesShown_; }
    // True while a page is fetched or read.
    bool fetching() const;

    // True for an address of the maker's site (scheme, host and port).
    bool onSite(const QUrl& url) const;

private:
    void letGoOfFetch();
    void fetched(const QUrl& asked, const HelpPageResult& result);
    void followLink(const QUrl& link);

    QUrl url_;
    QUrl site_;
    bool siteGiven_ = false;
    Opener opener_;
    std::shared_ptr<platform::ResultDoor> fetchDoor_;
    platform::BackgroundWork::Handle fetch_;
    bool fetching_ = false;
    int pagesShown_ = 0;
};

}  // namespace ui

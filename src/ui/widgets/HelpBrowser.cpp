#include "ui/widgets/HelpBrowser.h"

#include <QTimer>

#include "platform/AppLog.h"
#include "platform/BackgroundResult.h"
#include "ui/widgets/HelpPageFetch.h"
#include "ui/widgets/MailtoLink.h"
#include "ui/widgets/PageAddress.h"

namespace ui {

HelpBrowser::HelpBrowser(QWidget* parent) : PageBrowser(parent) {
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::followLink);
    connect(this, &PageBrowser::pageShown, this, [this] { ++pagesShown_; });
}

HelpBrowser::~HelpBrowser() { letGoOfFetch(); }

bool HelpBrowser::fetching() const { return fetching_ || reading(); }

void HelpBrowser::LoadURL(const QUrl& url) {
    url_ = url;
    // Start the transfer from the event loop, so the window shows first.
    QTimer::singleShot(0, this, &HelpBrowser::Refresh);
}

void HelpBrowser::Refresh() {
    if (!pageAddressAllowed(url_)) {
        platform::AppLog::app(QStringLiteral("Help page address refused: ") + url_.toString());
        return;
    }
    if (fetching_) return;  // the page is on its way already
    fetching_ = true;
    letGoOfFetch();
    fetchDoor_ = std::make_shared<platform::ResultDoor>(this);
    fetch_ = HelpPageFetch(url_, caFile())
                 .startInBackground(
                     fetchDoor_,
                     [this, asked = url_](const HelpPageResult& result) { fetched(asked, result); }, {});
}

// The fetch and anything it still does are let go of, not waited for.
void HelpBrowser::letGoOfFetch() {
    if (fetchDoor_) fetchDoor_->close();
    fetch_.abandon();
}

void HelpBrowser::fetched(const QUrl& asked, const HelpPageResult& result) {
    fetching_ = false;
    if (asked != url_) {
        // Another address was asked for meanwhile: the latest one wins.
        Refresh();
        return;
    }
    if (!result.shown()) {
        const QString why = result.problem.isEmpty() ? result.failure : result.problem;
        if (!why.isEmpty()) platform::AppLog::app(notShownLine(QStringLiteral("Page"), why, asked));
        return;
    }
    if (!siteGiven_) site_ = url_;
    // The page is read in the background and shown once read; a new page
    // brings its own pictures.
    showPage(result.page, url_, site_, ReaderLimits());
}

bool HelpBrowser::onSite(const QUrl& url) const {
    return isWebAddress(url) && !site_.isEmpty() && sameSite(url, site_) && pageAddressAllowed(url);
}

void HelpBrowser::followLink(const QUrl& link) {
    const QUrl target = url_.resolved(link);
    if (onSite(target)) {
        const bool samePage = target.adjusted(QUrl::RemoveFragment) == url_.adjusted(QUrl::RemoveFragment);
        if (samePage && target.hasFragment()) {
            scrollToAnchor(target.fragment());
        } else {
            LoadURL(target);
        }
        return;
    }
    if (isWebAddress(target)) {
        if (opener_) opener_(target);
        return;
    }
    if (const QUrl mail = mailtoForDesktop(target); !mail.isEmpty()) {
        if (opener_) opener_(mail);
        return;
    }
    platform::AppLog::app(QStringLiteral("Help page link not followed: ") + target.toString());
}

}  // namespace ui

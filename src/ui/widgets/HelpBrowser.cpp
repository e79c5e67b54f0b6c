#include "ui/widgets/HelpBrowser.h"

#include <QTimer>

#include "platform/AppLog.h"
#include "ui/widgets/HelpPageFetch.h"
#include "ui/widgets/MailtoLink.h"
#include "ui/widgets/PageAddress.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageResources.h"
#include "ui/widgets/PageShow.h"

namespace ui {
namespace {

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

}  // namespace

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent), resources_(new PageResources(this)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setDocument(
        new PageDocument([this](int type, const QUrl& name) { return loadResource(type, name); }, this));
    show_ = new PageShow(*this, *resources_);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::followLink);
    connect(show_, &PageShow::shown, this, [this] {
        ++pagesShown_;
        emit pageShown();
    });
    connect(show_, &PageShow::resourcesShown, this, &HelpBrowser::resourcesShown);
}

HelpBrowser::~HelpBrowser() = default;

void HelpBrowser::setCaFile(const QString& caFile) {
    caFile_ = caFile;
    resources_->setCaFile(caFile);
    show_->setCaFile(caFile);
}

bool HelpBrowser::fetching() const { return fetching_ || show_->reading(); }

int HelpBrowser::resourcesPending() const { return resources_->pending(); }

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

    // Closing the viewer drops the handle, which cancels the fetch.
    fetch_ = HelpPageFetch(url_, caFile_)
                 .startInBackground(this, [this, asked = url_](const HelpPageResult& result) {
                     if (asked != url_) {
                         // Another address was asked for meanwhile: the latest one wins.
                         fetching_ = false;
                         Refresh();
                         return;
                     }
                     if (!result.problem.isEmpty())
                         platform::AppLog::app(QStringLiteral("Page not shown: ") + result.problem +
                                               QStringLiteral(" (") + asked.toString() + QStringLiteral(")"));
                     arrived(result);
                 });
}

bool HelpBrowser::onSite(const QUrl& url) const {
    return isWebAddress(url) && !site_.isEmpty() && sameSite(url, site_) && pageAddressAllowed(url);
}

void HelpBrowser::arrived(const HelpPageResult& result) {
    fetching_ = false;
    if (!result.shown()) return;
    if (!siteGiven_) site_ = url_;
    // The page is read in the background and shown once read; a new page
    // brings its own pictures.
    show_->show(result.page, url_, site_, ReaderLimits());
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) { return resources_->lookup(type, name); }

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

#include "ui/main/HelpBrowser.h"

#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "platform/AppLog.h"
#include "ui/main/HelpAddress.h"
#include "ui/main/HelpPageFetch.h"

namespace mainwindow {
namespace {

QUrl originOf(const QUrl& url) {
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host().toLower());
    origin.setPort(
        url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
    return origin;
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

}  // namespace

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::followLink);
}

HelpBrowser::~HelpBrowser() = default;

void HelpBrowser::LoadURL(const QUrl& url) {
    url_ = url;
    if (site_.isEmpty()) site_ = url;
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
                     if (!result.problem.isEmpty()) platform::AppLog::app(result.problem);
                     arrived(result);
                 });
}

bool HelpBrowser::onSite(const QUrl& url) const {
    return url.isValid() && isWebAddress(url) && !site_.isEmpty() && originOf(url) == originOf(site_) &&
           pageAddressAllowed(url);
}

void HelpBrowser::arrived(const HelpPageResult& result) {
    fetching_ = false;
    if (!result.shown()) return;
    // A new page brings its own pictures and style sheets.
    resourceFetches_.clear();
    pending_.clear();
    resources_.clear();
    page_ = result.page;
    showPage();
    ++pagesShown_;
    emit pageShown();
}

void HelpBrowser::showPage() {
    document()->setBaseUrl(url_);
    setHtml(page_);
    // Pictures are asked for only when the page is laid out on screen; ask
    // now, so they are on their way also while the panel is hidden.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (format.isImageFormat())
                loadResource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
        }
    }
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource) return {};
    const QUrl url = url_.resolved(name);
    if (!onSite(url)) return {};  // nothing of another site, nothing but http(s)
    const auto known = resources_.constFind(url);
    if (known != resources_.constEnd()) return known.value();
    fetchResource(type, url);
    return {};
}

void HelpBrowser::fetchResource(int type, const QUrl& url) {
    if (pending_.contains(url)) return;
    if (resources_.size() + pending_.size() >= kLargestResourceCount) return;
    pending_.insert(url);
    resourceFetches_.push_back(
        HelpPageFetch(url, caFile_).startInBackground(this, [this, type, url](const HelpPageResult& result) {
            resourceArrived(type, url, result);
        }));
}

void HelpBrowser::resourceArrived(int type, const QUrl& url, const HelpPageResult& result) {
    if (!pending_.remove(url)) return;  // of a page no longer shown
    if (!result.problem.isEmpty())
        platform::AppLog::app(result.problem + QStringLiteral(" (") + url.toString() + QStringLiteral(")"));
    QVariant value;
    if (result.shown()) {
        if (type == QTextDocument::ImageResource) {
            const QImage picture = QImage::fromData(result.bytes);
            if (!picture.isNull()) value = picture;
        } else {
            value = result.page;
        }
    }
    resources_.insert(url, value);
    if (!pending_.isEmpty()) return;
    // All in: lay the page out again with them, where the reader was.
    const int scrolled = verticalScrollBar()->value();
    showPage();
    verticalScrollBar()->setValue(scrolled);
    emit resourcesShown();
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
    const QString scheme = target.scheme().toLower();
    if (isWebAddress(target) || scheme == QLatin1String("mailto")) {
        if (opener_) opener_(target);
        return;
    }
    platform::AppLog::app(QStringLiteral("Help page link not followed: ") + target.toString());
}

}  // namespace mainwindow

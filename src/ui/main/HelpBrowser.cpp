#include "ui/main/HelpBrowser.h"

#include <QTimer>

#include "platform/AppLog.h"
#include "ui/main/HelpAddress.h"
#include "ui/main/HelpPageFetch.h"

namespace mainwindow {

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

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
    fetch_ = HelpPageFetch(url_, caFile_).startInBackground(this, [this](const HelpPageResult& result) {
        if (!result.problem.isEmpty()) platform::AppLog::app(result.problem);
        arrived(result);
    });
}

void HelpBrowser::arrived(const HelpPageResult& result) {
    fetching_ = false;
    if (!result.shown()) return;
    setHtml(result.page);
    ++pagesShown_;
    emit pageShown();
}

QVariant HelpBrowser::loadResource(int, const QUrl&) { return {}; }

}  // namespace mainwindow

#include "ui/main/HelpBrowser.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <thread>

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

    // The worker owns everything it uses; the viewer may be gone by the time
    // it ends, so the result goes back through the application object and is
    // handed over only if the viewer still exists.
    const HelpPageFetch fetch(url_, caFile_);
    const QPointer<HelpBrowser> viewer(this);
    std::thread([fetch, viewer] {
        HelpPageResult result = fetch.run();
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) return;
        QMetaObject::invokeMethod(
            application,
            [viewer, result = std::move(result)] {
                if (!result.problem.isEmpty()) platform::AppLog::app(result.problem);
                if (viewer) viewer->arrived(result);
            },
            Qt::QueuedConnection);
    }).detach();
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

#include "updater/ui/TarnNotesView.h"

#include <QDesktopServices>

namespace Tarn {
namespace {

std::function<void(const QUrl&)>& browserOpener() {
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

}  // namespace

TarnNotesView::TarnNotesView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TarnNotesView::linkClicked);
}

void TarnNotesView::showNotes(const QString& html, const QString& baseFile) {
    document()->setBaseUrl(QUrl::fromLocalFile(baseFile));
    setHtml(html);
}

// Pictures, style sheets and frames the notes name are not fetched.
QVariant TarnNotesView::loadResource(int, const QUrl&) { return {}; }

void TarnNotesView::SetBrowserOpener(std::function<void(const QUrl&)> open) {
    browserOpener() = std::move(open);
}

void TarnNotesView::linkClicked(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) browserOpener()(url);
}

}  // namespace Tarn

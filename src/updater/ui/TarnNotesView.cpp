#include "updater/ui/TarnNotesView.h"

#include <QDesktopServices>
#include <QScrollBar>

#include "kits/NetworkPolicy.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/PageResources.h"

namespace Tarn {
namespace {

std::function<void(const QUrl&)>& browserOpener() {
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

ui::ReaderLimits notesLimits() {
    ui::ReaderLimits limits;
    limits.longestText = TarnNotesView::kLongestNotes;
    return limits;
}

QSet<QUrl> resolvedLinks(const QStringList& links, const QUrl& base) {
    QSet<QUrl> resolved;
    for (const QString& link : links) resolved.insert(base.resolved(QUrl(link.trimmed())));
    return resolved;
}

}  // namespace

TarnNotesView::TarnNotesView(QWidget* parent)
    : QTextBrowser(parent), resources_(new ui::PageResources(this)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // The notes' site is trusted as every other service of the program is.
    resources_->setCaFile(kits::NetworkPolicy::standard().caFile);
    setDocument(
        new ui::PageDocument([this](int type, const QUrl& name) { return loadResource(type, name); }, this));
    connect(this, &QTextBrowser::anchorClicked, this, &TarnNotesView::linkClicked);
    connect(resources_, &ui::PageResources::allArrived, this, [this] {
        const int scrolled = verticalScrollBar()->value();
        layOut();
        verticalScrollBar()->setValue(scrolled);
        emit resourcesShown();
    });
}

QString TarnNotesView::shownNotes(const QString& html) { return ui::rebuildPage(html, notesLimits()).body; }

QSet<QUrl> TarnNotesView::newWindowLinks(const QString& html, const QUrl& base) {
    return resolvedLinks(ui::rebuildPage(html, notesLimits()).newWindowLinks, base);
}

void TarnNotesView::showNotes(const QString& html, const QString& baseFile, const QUrl& site) {
    const QUrl base = isWebAddress(site) ? site : QUrl::fromLocalFile(baseFile);
    if (cancelLoad_ && cancelLoad_(base)) return;
    resources_->reset(base, site);
    notes_ = html;
    document()->setBaseUrl(base);
    layOut();
    newWindowLinks_ = resolvedLinks(static_cast<ui::PageDocument*>(document())->newWindowLinks(), base);
}

void TarnNotesView::layOut() {
    resources_->setViewerWidth(width());
    static_cast<ui::PageDocument*>(document())->showPage(*this, notes_, notesLimits());
    resources_->askForPictures(*document());
}

void TarnNotesView::requestLoad(const QUrl& url) {
    if (cancelLoad_) cancelLoad_(url);
}

QVariant TarnNotesView::loadResource(int type, const QUrl& name) { return resources_->lookup(type, name); }

int TarnNotesView::resourcesPending() const { return resources_->pending(); }

void TarnNotesView::OpenInBrowser(const QUrl& url) {
    if (isWebAddress(url)) browserOpener()(url);
}

void TarnNotesView::SetBrowserOpener(std::function<void(const QUrl&)> open) {
    browserOpener() = std::move(open);
}

void TarnNotesView::linkClicked(const QUrl& url) {
    const QUrl target = document()->baseUrl().resolved(url);
    if (newWindowLinks_.contains(target)) {
        if (TarnNotesView* other = newWindow_ ? newWindow_() : nullptr) other->requestLoad(target);
        return;
    }
    requestLoad(target);
}

}  // namespace Tarn

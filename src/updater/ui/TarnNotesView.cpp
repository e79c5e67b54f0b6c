#include "updater/ui/TarnNotesView.h"

#include <QDesktopServices>

#include "kits/NetworkPolicy.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageRebuild.h"
#include "ui/widgets/PageResources.h"
#include "ui/widgets/PageShow.h"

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
    const QString caFile = kits::NetworkPolicy::standard().caFile;
    resources_->setCaFile(caFile);
    setDocument(
        new ui::PageDocument([this](int type, const QUrl& name) { return loadResource(type, name); }, this));
    show_ = new ui::PageShow(*this, *resources_);
    show_->setCaFile(caFile);
    connect(this, &QTextBrowser::anchorClicked, this, &TarnNotesView::linkClicked);
    connect(show_, &ui::PageShow::shown, this, [this] {
        newWindowLinks_ = resolvedLinks(show_->newWindowLinks(), document()->baseUrl());
        emit notesShown();
    });
    connect(show_, &ui::PageShow::resourcesShown, this, &TarnNotesView::resourcesShown);
}

QString TarnNotesView::shownNotes(const QString& html) { return ui::rebuildPage(html, notesLimits()).body; }

QSet<QUrl> TarnNotesView::newWindowLinks(const QString& html, const QUrl& base) {
    return resolvedLinks(ui::rebuildPage(html, notesLimits()).newWindowLinks, base);
}

void TarnNotesView::showNotes(const QString& html, const QString& baseFile, const QUrl& site) {
    const QUrl base = isWebAddress(site) ? site : QUrl::fromLocalFile(baseFile);
    if (cancelLoad_ && cancelLoad_(base)) return;
    show_->show(html, base, site, notesLimits());
}

void TarnNotesView::requestLoad(const QUrl& url) {
    if (cancelLoad_) cancelLoad_(url);
}

QVariant TarnNotesView::loadResource(int type, const QUrl& name) { return resources_->lookup(type, name); }

int TarnNotesView::resourcesPending() const { return resources_->pending(); }

bool TarnNotesView::reading() const { return show_->reading(); }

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

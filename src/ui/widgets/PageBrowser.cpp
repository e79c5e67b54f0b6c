/*
 * Joins a text browser to the two objects that do its work: show_ puts pages on view and
 * resources_ answers for their pictures and style sheets. Both the browser and its document ask
 * through loadResource(), which only looks the name up in resources_.
 */
#include "ui/widgets/PageBrowser.h"

#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageResources.h"
#include "ui/widgets/PageShow.h"

namespace ui {

PageBrowser::PageBrowser(QWidget* parent) : QTextBrowser(parent), resources_(new PageResources(this)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // The document gets a callback to this viewer, so its requests take the same path as the
    // viewer's own.
    setDocument(
        new PageDocument([this](int type, const QUrl& name) { return loadResource(type, name); }, this));
    // Made last, since it is handed references to the viewer and to resources_.
    show_ = new PageShow(*this, *resources_);
    connect(show_, &PageShow::shown, this, &PageBrowser::pageShown);
    connect(show_, &PageShow::resourcesShown, this, &PageBrowser::resourcesShown);
}

// The page's showing goes first, while the viewer it watches is whole.
PageBrowser::~PageBrowser() { delete show_; }

void PageBrowser::setCaFile(const QString& caFile) {
    caFile_ = caFile;
    resources_->setCaFile(caFile);
    show_->setCaFile(caFile);
}

void PageBrowser::showPage(const QString& html, const QUrl& base, const QUrl& site,
                           const ReaderLimits& limits) {
    show_->show(html, base, site, limits);
}

bool PageBrowser::reading() const { return show_->reading(); }

// A page weighed again once its pictures' sizes came counts as one more.
int PageBrowser::resourcesPending() const {
    return resources_->pending() + (show_->reweighPending() ? 1 : 0);
}

const QStringList& PageBrowser::newWindowLinks() const { return show_->newWindowLinks(); }

QVariant PageBrowser::loadResource(int type, const QUrl& name) { return resources_->lookup(type, name); }

}  // namespace ui

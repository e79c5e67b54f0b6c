/*
 * Puts release notes on show and turns every other request for a page into a question to the
 * owner. Notes enter through showNotes(), while a clicked link ends in requestLoad(), which asks
 * cancelLoad_ and loads nothing whatever the answer. Links are resolved against the shown
 * document's base address both when they are collected and when they are clicked, so that the two
 * forms compare equal.
 */
#include "updater/ui/TarnNotesView.h"

#include <QDesktopServices>

#include "kits/NetworkPolicy.h"
#include "ui/widgets/PageAddress.h"

namespace Tarn {
namespace {

std::function<void(const QUrl&)>& browserOpener() {
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

QSet<QUrl> resolvedLinks(const QStringList& links, const QUrl& base) {
    QSet<QUrl> resolved;
    for (const QString& link : links) resolved.insert(base.resolved(QUrl(link.trimmed())));
    return resolved;
}

}  // namespace

TarnNotesView::TarnNotesView(QWidget* parent) : ui::PageBrowser(parent) {
    // The notes' site is trusted as every other service of the program is.
    setCaFile(kits::NetworkPolicy::standard().caFile);
    connect(this, &QTextBrowser::anchorClicked, this, &TarnNotesView::linkClicked);
    connect(this, &ui::PageBrowser::pageShown, this, [this] {
        // Renewed before notesShown() goes out, so that its receivers already find the new notes'
        // links.
        newWindowLinks_ = resolvedLinks(newWindowLinks(), document()->baseUrl());
        emit notesShown();
    });
}

void TarnNotesView::showNotes(const QString& html, const QString& baseFile, const QUrl& site) {
    const QUrl base = ui::isWebAddress(site) ? site : QUrl::fromLocalFile(baseFile);
    if (cancelLoad_ && cancelLoad_(base)) return;
    showPage(html, base, site, ui::ReaderLimits());
}

void TarnNotesView::requestLoad(const QUrl& url) {
    if (cancelLoad_) cancelLoad_(url);
}

void TarnNotesView::OpenInBrowser(const QUrl& url) {
    if (ui::isWebAddress(url)) browserOpener()(url);
}

void TarnNotesView::SetBrowserOpener(std::function<void(const QUrl&)> open) {
    browserOpener() = std::move(open);
}

void TarnNotesView::linkClicked(const QUrl& url) {
    const QUrl target = document()->baseUrl().resolved(url);
    if (newWindowLinks_.contains(target)) {
        // Without a viewer to take it the click is dropped, not put to this viewer instead.
        if (TarnNotesView* other = newWindow_ ? newWindow_() : nullptr) other->requestLoad(target);
        return;
    }
    requestLoad(target);
}

}  // namespace Tarn

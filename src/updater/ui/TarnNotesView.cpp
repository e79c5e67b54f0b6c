#include "updater/ui/TarnNotesView.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QScrollBar>

#include "kits/NetworkPolicy.h"
#include "ui/widgets/PageCost.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PageMarkup.h"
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

// The value of an attribute as the HTML reader takes it: the entities a
// link is written with decoded.
QString attributeValue(QString value) {
    value.replace(QLatin1String("&quot;"), QLatin1String("\""));
    value.replace(QLatin1String("&lt;"), QLatin1String("<"));
    value.replace(QLatin1String("&gt;"), QLatin1String(">"));
    value.replace(QLatin1String("&#39;"), QLatin1String("'"));
    value.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return value.trimmed();
}

ui::PageLimits notesLimits() {
    ui::PageLimits limits;
    limits.longestPage = TarnNotesView::kLongestNotes;
    return limits;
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

QString TarnNotesView::shownNotes(const QString& html) { return ui::boundPageCost(html, notesLimits()).html; }

QSet<QUrl> TarnNotesView::newWindowLinks(const QString& html, const QUrl& base) {
    static const QRegularExpression anchor(QStringLiteral(R"re(<a\s([^>]*)>)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(
        QStringLiteral(R"re(([^\s=/>]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?)re"));
    QSet<QUrl> links;
    for (auto tag = anchor.globalMatch(html); tag.hasNext();) {
        QString href;
        QString target;
        bool hasHref = false;
        for (auto pair = attribute.globalMatch(tag.next().captured(1)); pair.hasNext();) {
            const auto match = pair.next();
            const QString name = match.captured(1).toLower();
            const QString value = attributeValue(match.captured(2) + match.captured(3) + match.captured(4));
            if (name == QLatin1String("href") && !hasHref) {
                href = value;
                hasHref = true;
            } else if (name == QLatin1String("target") && target.isEmpty()) {
                target = value.toLower();
            }
        }
        const bool sameFrame = target.isEmpty() || target == QLatin1String("_self") ||
                               target == QLatin1String("_parent") || target == QLatin1String("_top");
        if (hasHref && !sameFrame) links.insert(base.resolved(QUrl(href)));
    }
    return links;
}

void TarnNotesView::showNotes(const QString& html, const QString& baseFile, const QUrl& site) {
    const QUrl base = isWebAddress(site) ? site : QUrl::fromLocalFile(baseFile);
    if (cancelLoad_ && cancelLoad_(base)) return;
    resources_->reset(base, site);
    notes_ = ui::withEmptyLinkElements(html);
    document()->setBaseUrl(base);
    layOut();
    newWindowLinks_ = newWindowLinks(static_cast<ui::PageDocument*>(document())->shownHtml(), base);
}

void TarnNotesView::layOut() {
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

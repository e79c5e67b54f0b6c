#include "ui/widgets/PageResources.h"

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/AppLog.h"
#include "ui/widgets/HelpPageFetch.h"
#include "ui/widgets/PageAddress.h"

namespace ui {

PageResources::PageResources(QObject* parent) : QObject(parent) {}

PageResources::~PageResources() = default;

void PageResources::reset(const QUrl& base, const QUrl& site) {
    fetches_.clear();
    pending_.clear();
    known_.clear();
    base_ = base;
    site_ = site;
}

QVariant PageResources::lookup(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource) return {};
    const QUrl url = resourceAddress(name, base_, site_);
    if (url.isEmpty()) return {};
    const auto known = known_.constFind(url);
    if (known != known_.constEnd()) return known.value();
    fetch(type, url);
    return {};
}

void PageResources::askForPictures(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (format.isImageFormat())
                lookup(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
        }
    }
}

void PageResources::fetch(int type, const QUrl& url) {
    if (pending_.contains(url)) return;
    if (known_.size() + pending_.size() >= kLargestResourceCount) return;
    pending_.insert(url);
    fetches_.push_back(
        HelpPageFetch(url, caFile_).startInBackground(this, [this, type, url](const HelpPageResult& result) {
            arrived(type, url, result);
        }));
}

void PageResources::arrived(int type, const QUrl& url, const HelpPageResult& result) {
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
    known_.insert(url, value);
    if (pending_.isEmpty()) emit allArrived();
}

}  // namespace ui
